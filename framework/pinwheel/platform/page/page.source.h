#pragma once
// What the view makes of a response body, by its type and its bytes.
//
// The type: the Content-Type's, unless it is missing, unknown or
// "application/octet-stream" (or text/plain that is plainly binary), in
// which case the first bytes decide as the MIME sniffing rules do for HTML,
// PNG, JPEG, GIF, text and binary. A body beginning with a picture's
// signature is a picture whatever type it was served as.
//
// The charset of HTML and text: a byte-order mark, else the Content-Type's
// charset, else (HTML only) a <meta> charset in the first 1,024 bytes, else
// UTF-8 when the bytes are valid UTF-8, else windows-1252. Labels are read
// as browsers read them (latin1, iso-8859-1 and ascii are windows-1252,
// utf-16 is little-endian ...); any other label glibc's iconv knows is
// converted by it, and an unknown one is read as windows-1252. Bytes that do
// not decode, and NUL, become U+FFFD.
//
// Runs in the application's process (iconv loads its converters from
// files); any thread. The results are the caller's.
#include <string>

namespace page {

struct Source {
  enum class Kind {
    kHtml,     // `html` is the page, in UTF-8
    kText,     // `html` is the text, escaped inside <pre>
    kPicture,  // the body is a picture's bytes; `html` is empty
    kOther,    // a type the view does not show; `html` is empty
  };
  Kind kind = Kind::kHtml;
  std::string type;     // the MIME type it was taken as ("image/png" ...)
  std::string charset;  // what HTML or text was read as ("windows-1252" ...)
  std::string html;
};

// `content_type` is the response's Content-Type value ("" when none).
Source ReadSource(const std::string& body, const std::string& content_type);

// The HTML the engine lays out for HTML and text (ReadSource's `html`); the
// empty string for any other kind.
std::string PageSource(const std::string& body, const std::string& content_type);

// The page a picture answer is shown as: the picture alone, centred and no
// wider than the view. Its pixels are the answer's own, handed to the
// page's container under `address` (nothing is fetched again).
std::string PicturePage(const std::string& address);

// The encoding a label stands for, as the iconv name the view converts
// with ("WINDOWS-1252", "UTF-16LE" ...); "" for a label nobody knows.
std::string EncodingOfLabel(const std::string& label);

// Text made safe inside HTML ("&", "<", ">", '"').
std::string EscapeHtml(const std::string& text);

}  // namespace page
