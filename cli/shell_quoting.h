// File names in messages, quoted as `ls --quoting-style=shell-escape` quotes them, so
// that a name with spaces, line breaks or bytes that are not UTF-8 stays on one line
// and can be pasted back into a shell.
#pragma once

#include <string>
#include <string_view>

namespace mosaic {

// `name` as it stands when no shell would read it otherwise; else in single quotes,
// a single quote as '\'' (or the whole name in double quotes when it holds single
// quotes and nothing else a shell would read), and each control character, each
// character that is not printable and each byte that is not part of a valid UTF-8
// character as $'\n', $'\t' or $'\351'. The name is read as UTF-8 whatever the locale,
// as the messages around it are; what is printable is what the C.UTF-8 locale says.
//
// The one difference from coreutils 9.1: a name that holds a single quote and ends in
// an escaped character is quoted as the rule above says, where ls puts a stray '' at
// its start, or, when it also begins with an escaped character, leaves out a "$" and so
// names another file.
//
// `always`: in quotes even when it needs none, as --quoting-style=shell-escape-always
// has it, for a value quoted inside a sentence ("invalid tile size '100x'").
std::string ShellQuoted(std::string_view name, bool always = false);

}  // namespace mosaic
