# Keys of the crash-report and usage-analytics services. They are build settings rather than code, blank
# by default, which leaves the matching client off; the native side and the page build read the same
# values (the pages through Vite's environment, see src/context/sources.cmake).
set(HALCYRA_CRASH_REPORT_DSN "" CACHE STRING "Crash-report DSN of the native side and the pages (blank: off)")
set(HALCYRA_ANALYTICS_KEY "" CACHE STRING "Usage-analytics project key of the native side and the pages (blank: off)")
set(HALCYRA_ANALYTICS_HOST "https://eu.i.posthog.com" CACHE STRING "Usage-analytics host of the native side and the pages")
set(HALCYRA_ANALYTICS_FALLBACK_HOST "https://eu.posthog.com"
  CACHE STRING "Usage-analytics address used when neither the build nor POSTHOG_HOST names a host")
