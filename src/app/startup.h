#pragma once

// The program's start-up after its application context exists: logging, the window-shell extensions in
// their fixed order, the two window-event listeners, the command table and the set-up steps, then the
// event loop, which owns the main thread until the program ends.
//
// Exit statuses: 0 for every normal end (Quit, the process-control extension's exit, a second launch),
// 101 for a fatal start-up failure, whose message goes to standard error.

#include <expected>
#include <string>
#include <string_view>

#include "context/application_context.h"
#include "shell/shell.h"

namespace halcyra {

inline constexpr int kFatalExitStatus = 101;
// Written before the error when the window shell cannot be started.
inline constexpr std::string_view kRunFailedPrefix = "Failed to run Halcyra: ";
// Written before the error when the set-up steps end start-up.
inline constexpr std::string_view kSetupFailedPrefix = "Failed to set up Halcyra: ";
// After kRunFailedPrefix when the data folder's lock cannot be taken for a reason other than a running copy.
inline constexpr std::string_view kInstanceLockFailedPrefix = "Cannot lock the data folder for this copy: ";
inline constexpr std::string_view kLoggingFailedPrefix = "Failed to initialize logging: ";

// Whether WebKitWebDriver started this process: it hands every browser it starts the address of its
// inspector server in WEBKIT_INSPECTOR_SERVER.
bool started_by_webdriver();

// The window shell's configuration on this desktop: everything from the context, with the settings
// window undecorated (on Linux its page draws its own title bar), and WebDriver sessions allowed only
// when `automation` says so. A program driven by WebDriver takes its screens from HALCYRA_TEST_MONITORS
// when that is set (a malformed layout is an error); any other ignores it.
std::expected<ShellConfig, std::string> desktop_shell_config(const context::ApplicationContext& context,
                                                             AppPaths paths, bool automation);

// A program driven by WebDriver writes the names of every command a page can call (the command table's
// and the window shell's), one per line, to the file this variable names, once they are registered, so
// that end-to-end tests reach every command without a list of their own; any other ignores it.
inline constexpr const char* kCommandListVariable = "HALCYRA_TEST_COMMAND_LIST";

// Runs the program (started with main()'s arguments) and answers its exit status.
int run_application(const context::ApplicationContext& context, int argc, const char* const* argv);

}  // namespace halcyra
