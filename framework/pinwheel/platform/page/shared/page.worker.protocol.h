#pragma once
// The messages between the application and its page worker, over one
// stream socket. Every message is a 12-byte header (kind, sequence number,
// payload length: little-endian 32-bit words) and its payload of fields:
// 32-bit integers, doubles (their 64 bits) and strings (a 32-bit length and
// the bytes). Pixels never travel here: the worker draws into the shared
// memory the application made and says so in kDrawn.
//
// The application trusts nothing in a reply: DecodeReply checks every
// length and count against the message, and PageWorker then checks what the
// reply says against what was asked. The worker checks requests alike, so a
// broken application cannot make it read past a message either.
// Any thread; every value is the caller's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace page {

enum class MessageKind : uint32_t {
  // Application -> worker.
  kSetup = 1,     // the user-agent style sheet: once, before the first page
  kLoad = 2,      // view width, height, address, the <details> states (a count, then
                  // index and open (1) or closed (0) each), UTF-8 HTML: the worker reads
                  // the page's viewport and lays it out at the width it asks for, each
                  // <details> named left open or closed
  kPicture = 3,   // a fetched picture: its address and its bytes (each has its own time bound)
  kRelayout = 4,  // the page laid out again with the pictures given so far; the
                  // document rectangle shown (x, y, width, height), whose top
                  // text is kept track of
  kDraw = 5,      // document x, y (fractional), scale (0: the view's width over
                  // the page's layout width, the fit a page opens at); view
                  // width, height; shared memory bytes
  kLinkAt = 6,    // the link under a document point, or else the <details> whose summary lies
                  // there opened or closed
  kBlockAt = 7,   // the block holding text under a document point
  kProbe = 8,     // the test build's worker only: what to try (ProbeAct), a path, a process id
  // Worker -> application.
  kLoaded = 101,  // ok; the width laid out at, document width, height; wanted pictures; where
                  // the address's fragment leads (Fragment) | the reason
  kRelaid = 102,  // document width, height; how far down the shown top text moved
  kDrawn = 103,   // width, height, scale drawn (pixels in the shared memory)
  kLink = 104,    // the link's absolute address, or ""; where it leads on the page laid out
                  // (Fragment: kNone for a link to another page or without a fragment); whether
                  // a <details> was opened or closed there instead (1: the page was laid out
                  // again, its document width and height follow, then the details' index and
                  // whether it is now open) or not (0)
  kBlock = 105,   // found (1) and the block's content box x, y, width, height, or none (0)
  kProbed = 106,  // the errno of what was tried (0: allowed)
  kReady = 108,   // the style sheet read and the filter in: pages may come
  kTaken = 107,   // the picture kept (1), or left out (0) and why (past the budget, undecodable)
};

// What the test build's worker tries at kProbe, to show its filter refusing it.
enum class ProbeAct : int32_t {
  kOpen = 1,           // open the path for reading
  kSocket = 2,         // make a TCP socket
  kStat = 3,           // stat the path
  kSignal = 4,         // send SIGUSR1 to the process (its main thread)
  kRaiseCpuLimit = 5,  // raise its CPU-time soft limit to the hard one
  kReadCpuLimit = 6,   // read its CPU-time limits
  kSpin = 7,           // use the given milliseconds of CPU time
  kStatx = 8,          // statx the path
  kAccess = 9,         // ask access() whether the path can be read
  kAccessAt = 10,      // the same through faccessat2
  kReadLink = 11,      // read the path as a symbolic link
  kIgnoreCpuSignal = 12,   // set SIGXCPU to be ignored
  kBlockCpuSignal = 13,    // block SIGXCPU
  kSpinIdle = 14,          // answer, then use the given milliseconds of CPU time with nothing asked
  kMapExecutable = 15,     // map anonymous memory readable and executable
  kMakeExecutable = 16,    // map anonymous memory, then make it executable
  kMapSharedExecutable = 17,  // map the shared memory readable and executable
  kWriteError = 18,        // write the path's bytes to standard error the given times
};

// Where a fragment leads on the page the worker holds, an integer in
// kLoaded and kLink; kFound is followed by the top of its element in
// document pixels (0..kMaxDocumentPixels).
enum class Fragment : int32_t {
  kNone = 0,     // no fragment asked about
  kFound = 1,    // an element named by it, or the page's top
  kMissing = 2,  // the page names nothing so (the view stays where it is)
};

// A <details>' state as the reader left it, which the application keeps
// for the page it shows and hands to each worker that lays the page out:
// its index among the page's <details> in document order (those folded
// inside others counted), and whether it is open.
struct DetailsState {
  int32_t index = 0;
  bool open = false;
};
// The indices a page's <details> may have (a page holds fewer elements).
constexpr int32_t kMaxDetailsIndex = 1 << 16;

constexpr size_t kMessageHeaderBytes = 12;
// The largest payloads each side accepts: a request carries a page or a
// picture (a few MiB after conversion); a reply only sizes and addresses.
constexpr uint32_t kMaxRequestBytes = 16u << 20;
constexpr uint32_t kMaxReplyBytes = 1u << 20;
// An address in a reply longer than this is refused (the loader's addresses
// are far shorter); the worker leaves such pictures out.
constexpr uint32_t kMaxReplyAddressBytes = 8192;
// Pictures named in kLoaded: the view fetches at most this many
// (kMaxPagePictures).
constexpr uint32_t kMaxWantedPictures = 64;
// The document sizes a reply may state, in pixels.
constexpr int kMaxDocumentPixels = 1 << 30;
// The widest layout a page's viewport may ask for (kMaxViewportWidth).
constexpr int kMaxLayoutPixels = 10000;

// The worker's descriptors (set up by the application before exec) and the
// exit statuses by which it says why it ended.
constexpr int kWorkerSocketFd = 3;
constexpr int kWorkerMemoryFd = 4;
constexpr int kWorkerOutOfMemory = 86;    // an allocation failed
constexpr int kWorkerBrokenRequest = 87;  // a request it could not read
constexpr int kWorkerCannotStart = 88;    // its fonts or filter failed

// One message's fields, written in order.
class MessageWriter {
 public:
  MessageWriter(MessageKind kind, uint32_t sequence);
  void Int(int32_t v);
  void Double(double v);
  void String(const std::string& s);
  // A string's length alone, its `size` bytes to follow the message as the
  // last field, sent by the caller (a page's text, which is not copied).
  void StringHead(size_t size);
  // The header (with the payload's length, the trailing string's included)
  // and the payload.
  const std::string& Finish();

 private:
  void Word(uint32_t v);
  std::string m_bytes;
  size_t m_trailing = 0;
};

// Reads one payload's fields in order; the first field that does not fit
// sets the error (naming its offset, what was expected and what was found)
// and every later read fails too.
class MessageReader {
 public:
  MessageReader(const char* data, size_t size) : m_data(data), m_size(size) {}
  bool Int(int32_t* v);
  bool Double(double* v);
  // At most `max` bytes.
  bool String(std::string* s, uint32_t max);
  // True when every byte was read and nothing failed.
  bool End();
  // Where the next field starts, for errors about a field's value.
  size_t Offset() const { return m_offset; }
  const std::string& Error() const { return m_error; }

 private:
  bool Take(size_t n, const char* what, const char** out);
  const char* m_data;
  size_t m_size;
  size_t m_offset = 0;
  std::string m_error;
};

struct MessageHeader {
  uint32_t kind = 0;
  uint32_t sequence = 0;
  uint32_t length = 0;
};

// Gathers bytes from the stream and hands out whole messages.
class MessageStream {
 public:
  explicit MessageStream(uint32_t max_payload) : m_max(max_payload) {}
  void Feed(const char* data, size_t size) { m_buffer.append(data, size); }
  // A whole message (or a broken header) waits to be taken.
  bool HasMessage() const;
  enum class Next { kNone, kMessage, kBroken };
  // kMessage: `header` and `payload` hold the next message; kBroken: the
  // header states a length over the bound (`error` says which).
  Next Take(MessageHeader* header, std::string* payload, std::string* error);

 private:
  uint32_t m_max;
  std::string m_buffer;
};

// A reply as the application reads it.
struct Reply {
  MessageKind kind = MessageKind::kLoaded;
  uint32_t sequence = 0;
  bool ok = false;
  std::string reason;  // kLoaded when not ok, kTaken when not kept
  int layout_width = 0;  // kLoaded: the width the page was laid out at
  int width = 0;       // kLoaded, kRelaid, kLink when toggled: the document; kDrawn: the picture
  int height = 0;
  double scale = 1;                      // kDrawn
  std::vector<std::string> pictures;     // kLoaded: absolute addresses, in order
  bool kept = false;                     // kTaken
  std::string link;                      // kLink
  bool toggled = false;                  // kLink: a <details> opened or closed, the page laid out again,
  DetailsState details;                  // and which, left how
  Fragment fragment = Fragment::kNone;   // kLoaded, kLink: where the fragment leads
  int fragment_top = 0;                  // kFound: its top, document pixels
  bool found = false;                    // kBlock: a block is there, its box
  int x = 0, y = 0;                      // x, y, width, height
  int moved = 0;                         // kRelaid: how far down the shown top text moved
  int probe_errno = 0;                   // kProbed
};

// Writes where a fragment leads, as kLoaded and kLink carry it.
void WriteFragment(MessageWriter& out, Fragment fragment, int top);

// Writes the <details> states as kLoad carries them, and reads them: false
// with the error (its offset, what was expected and found) for a count past
// kMaxDetailsIndex, an index outside 0..kMaxDetailsIndex - 1 or an open
// other than 0 or 1.
void WriteDetailsStates(MessageWriter& out, const std::vector<DetailsState>& states);
bool ReadDetailsStates(MessageReader& in, std::vector<DetailsState>* states, std::string* error);

// Decodes one reply message, checking its kind, every field and that
// nothing is left over; false with the error otherwise.
bool DecodeReply(const MessageHeader& header, const std::string& payload, Reply* reply, std::string* error);

// What the worker was asked, to hold its reply against.
struct Asked {
  MessageKind kind;           // the reply's kind
  uint32_t sequence;          // the request's number
  int width = 0, height = 0;  // kDrawn: the picture asked for
};

// Whether a decoded reply answers what was asked: its kind and number, and
// for a picture its size, which must also fit the `memory_bytes` of shared
// memory the application reads it from. False with the error otherwise.
bool ReplyAnswers(const Asked& asked, const Reply& reply, size_t memory_bytes, std::string* error);

}  // namespace page
