#pragma once

#include <string_view>

namespace vu {

// The one pattern matcher of the browser, used by every rule that names sites or files by a
// pattern. It works on the UTF-8 bytes of text and pattern, and ASCII letters match without
// regard to case.
//
//   "*"      any run of bytes, the empty run included; a run of stars acts as one, except that a
//            run of two or more at the very end needs at least one byte ("abc**" does not match
//            "abc" but does match "abcd")
//   "?"      exactly one byte (a two-byte UTF-8 character needs "??")
//   "[abc]"  one byte out of the literal members: no ranges, no negation, "]" is never a member
//   "[]x"    the byte x literally, even "*", "?" or "["; "[]" at the end never matches
//   "["      with no "]" after it anywhere: a literal "["
//
// The empty text matches only the empty pattern and "*". Runs in time bounded by the product
// of the two lengths and allocates nothing.
bool wildcardMatch(std::string_view text, std::string_view pattern);

// The same for NUL-terminated strings; an absent (null) text or pattern never matches.
bool wildcardMatch(const char* text, const char* pattern);

} // namespace vu
