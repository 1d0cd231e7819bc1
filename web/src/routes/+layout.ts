// Every page is a client-side page loaded from the program's embedded assets: no server rendering,
// but each route is still prerendered into an HTML file of its own.
export const ssr = false;
export const prerender = true;
