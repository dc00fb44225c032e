// Which program an elevated start runs. Folders are never elevated; a shortcut to a folder
// opens plainly; a document whose file type has no elevated verb of its own is started by
// elevating the program of its "open" (or default) command.
#pragma once
#include <windows.h>
#include <shlwapi.h>

#include <string>

// Buffer sizes of the association query and of the expanded command, in characters. An
// expansion that needs more than its buffer fails: a cut command is never split or started.
constexpr unsigned RUNAS_ASSOC_CHARS = 2048;
constexpr unsigned RUNAS_EXPAND_CHARS = 4096;

// True when path is a shell shortcut whose target is a folder (attributes folder without
// stream, so an archive shown as a folder does not count). Any failure gives false.
bool IsShortcutToFolder(const std::wstring& path);
// False for a folder and for a shortcut to a folder; true otherwise.
bool CanRunAsAdmin(const std::wstring& path);
// Program and parameters of an elevated start of path with arguments (they start as path and
// arguments). True when "runas" can start them: folders, ".lnk" and ".url" files and file types
// with their own "runas" verb keep path and arguments; others take the program of the "open"
// or default command when it is an existing file (a bare program name is searched for as the
// system does, and program becomes the full path found). False when nothing can be elevated.
bool PrepareRunAs(const std::wstring& path, const std::wstring& arguments, std::wstring& program,
                  std::wstring& parameters);
// Splits a file type's command template into program and parameters: "%1"/"%L" become the
// quoted document (unquoted after a '"'), "%*" the arguments, "%%" one '%', any other "%x" is
// dropped; without a document placeholder the quoted document is appended. False for an empty
// template, an unclosed quote or an empty program.
bool SplitAssocCommand(const std::wstring& command, const std::wstring& document, const std::wstring& arguments,
                       std::wstring& program, std::wstring& parameters);

// The association query PrepareRunAs asks (AssocQueryStringW); tests replace it.
extern HRESULT(WINAPI* g_runAsAssocQuery)(ASSOCF flags, ASSOCSTR what, LPCWSTR path, LPCWSTR verb, LPWSTR out,
                                          DWORD* size);
