#pragma once
// What the engine lays out from a response body: UTF-8 HTML. Plain text
// becomes preformatted text; bytes that are not UTF-8 are read as
// ISO-8859-1 (the web's old default, and what a page declaring it holds);
// NUL bytes become U+FFFD. Any thread.
#include <string>

namespace page {

// `content_type` is the response's Content-Type value ("" when none).
std::string PageSource(const std::string& body, const std::string& content_type);

// Text made safe inside HTML ("&", "<", ">", '"').
std::string EscapeHtml(const std::string& text);

}  // namespace page
