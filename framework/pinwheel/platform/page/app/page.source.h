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
// files, which the page worker may not open), a bounded piece at a time
// (SourceReader); any thread. The results are the caller's.
#include <iconv.h>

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

// The most a page may come to once read as UTF-8 (a text once escaped and
// wrapped): four times the loader's page bound, which holds any 2 MiB page
// in the charsets that grow it most by the character (three bytes for one).
// A charset that makes several characters of one byte may pass it, and
// the page is refused.
constexpr size_t kMaxPageTextBytes = 8u << 20;

// Reads an answer as ReadSource does, a piece at a time: its type and
// charset are taken at once (from its first bytes, its Content-Type and at
// most the first 1,024 bytes' <meta>), and each Step converts a bounded
// piece, so that a large answer never holds the frame loop. What it makes
// is held within `max_bytes`: once the converted text would pass them the
// conversion stops there and the answer is refused, with the reason in
// words. One thread at a time; it owns its copy of the body.
class SourceReader {
 public:
  // `content_type` is the response's Content-Type value ("" when none).
  SourceReader(std::string body, const std::string& content_type, size_t max_bytes = kMaxPageTextBytes);
  ~SourceReader();
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  // Converts at most `bytes` more of the body (and makes at most 128 KiB of
  // text); true once the answer is read or refused.
  bool Step(size_t bytes);
  bool Done() const { return m_done; }
  // The text read so far (what Take hands over once done; emptied when
  // refused), for a caller that copies it as it comes.
  const std::string& Text() const { return m_source.html; }
  // Once done: why the answer is refused ("the page grows past 8 MiB once
  // read in its charset (tscii)"), or "".
  const std::string& Refusal() const { return m_refusal; }
  // Once done and not refused: what was read, handed over. A picture's
  // bytes stay in Body().
  Source Take();
  const std::string& Body() const { return m_body; }

 private:
  // Whether `more` bytes past what is held would pass the bound.
  bool Passes(size_t more) const;
  bool Refuse();
  void Finish();

  std::string m_body;
  size_t m_max;
  Source m_source;
  size_t m_offset = 0;  // the next byte to convert (past a byte-order mark)
  iconv_t m_cd = reinterpret_cast<iconv_t>(-1);
  bool m_single_byte = false;  // windows-1252: unassigned bytes are C1 controls
  size_t m_unit = 1;           // what a sequence that does not decode is skipped by
  bool m_done = true;
  std::string m_refusal;
};

// The whole answer read at once, without a bound (for our own pages and
// the tools).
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
