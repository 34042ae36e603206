// Publishes a file only once its whole new content is on disk: the content
// goes to a temporary sibling, is flushed, and then replaces the target in
// one step. A failure at any point leaves the previous file untouched.
#pragma once

#include <string>
#include <string_view>

// Path in the process's ANSI code page on Windows. Returns false, with the
// target unchanged and no temporary file left behind, when any step fails.
bool FileReplace(const std::string& Path, std::string_view Contents);
