#pragma once

// How the application context becomes the shell's configuration: the declared windows become window
// descriptions, the window permission set becomes the access test of "plugin:" calls, and the asset table
// and page-interface scripts are handed on as they are. The context must outlive the shell (start-up
// keeps it for the life of the process); the shell only reads it.

#include <expected>
#include <string>
#include <vector>

#include "context/application_context.h"
#include "shell/shell.h"

namespace halcyra {

// A declared window as the shell makes it. Only windows that load a route of ours can be described; an
// external address is refused, since no web view of ours leaves our own pages.
std::expected<WindowDescription, std::string> describe_declared_window(
    const context::DeclaredWindow& declared);

// Tests a page call against the permission set: a local page, the calling window's and web view's labels.
AccessTest access_test_from(const context::PermissionAuthority& permissions);

// The shell's configuration from the whole context: identity, the declared windows that ask to be
// created, the access test, the asset table and the page-interface scripts.
std::expected<ShellConfig, std::string> shell_config_from_context(const context::ApplicationContext& context,
                                                                  AppPaths paths);

}  // namespace halcyra
