/*
 * Turns typed fields into the byte messages exchanged with the page worker, and turns received
 * bytes back into checked values. A MessageWriter appends fields behind a header whose length
 * Finish fills in last. On the way in, MessageStream gathers bytes until a payload is whole,
 * MessageReader walks through it, DecodeReply checks what each field may hold, and ReplyAnswers
 * compares the result with the request. A field that does not fit is remembered by the reader and
 * fails its later reads, while a value out of range goes straight to the caller's error string.
 * Nothing in the bytes names a field, so reads must follow the order of the writes.
 */
#include "framework/pinwheel/platform/page/shared/page.worker.protocol.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace page {

namespace {

// Built byte by byte, so the result depends on neither the host's byte order nor the pointer's
// alignment: 0C 01 00 00 gives 12 + 256 = 268. Unsigned bytes keep 0x80 and above from being
// sign-extended. The caller has already made sure that four bytes are there.
uint32_t ReadWord(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

bool SizeWithin(int v) { return v >= 0 && v <= kMaxDocumentPixels; }

// A document's width and height, each within the bound.
bool ReadDocumentSize(MessageReader& in, Reply* reply, std::string* error) {
  int32_t width = 0, height = 0;
  // True here means only that no value was out of range. The caller reads on, those reads fail
  // too, and End in DecodeReply reports the stored error.
  if (!in.Int(&width) || !in.Int(&height)) return true;  // the reader holds the error
  if (!SizeWithin(width) || !SizeWithin(height)) {
    *error = "expected a document of 0.." + std::to_string(kMaxDocumentPixels) + " pixels a side, found " +
             std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  reply->width = width;
  reply->height = height;
  return true;
}

// Where a fragment leads: its kind, and its top when found.
bool ReadFragment(MessageReader& in, Reply* reply, std::string* error) {
  int32_t kind = 0, top = 0;
  if (!in.Int(&kind)) return true;  // the reader holds the error
  // Checked before the cast, so the reply's Fragment is one of the three enumerators. The reader
  // is already past the field, hence the 4 taken off its offset in the error.
  if (kind < int32_t(Fragment::kNone) || kind > int32_t(Fragment::kMissing)) {
    *error = "at byte " + std::to_string(in.Offset() - 4) +
             ": expected 0, 1 or 2 for where the fragment leads, found " + std::to_string(kind);
    return false;
  }
  reply->fragment = Fragment(kind);
  // A top follows kFound alone; reading one after kNone or kMissing would swallow the field that
  // comes next.
  if (reply->fragment != Fragment::kFound || !in.Int(&top)) return true;
  if (!SizeWithin(top)) {
    *error = "at byte " + std::to_string(in.Offset() - 4) + ": expected a fragment's top of 0.." +
             std::to_string(kMaxDocumentPixels) + ", found " + std::to_string(top);
    return false;
  }
  reply->fragment_top = top;
  return true;
}

// One <details>' index and state; true when the reader failed (it holds
// the error).
bool ReadDetailsState(MessageReader& in, DetailsState* state, std::string* error) {
  int32_t index = 0, open = 0;
  if (!in.Int(&index)) return true;
  if (index < 0 || index >= kMaxDetailsIndex) {
    *error = "at byte " + std::to_string(in.Offset() - 4) + ": expected a details' index of 0.." +
             std::to_string(kMaxDetailsIndex - 1) + ", found " + std::to_string(index);
    return false;
  }
  if (!in.Int(&open)) return true;
  if (open != 0 && open != 1) {
    *error = "at byte " + std::to_string(in.Offset() - 4) + ": expected 0 or 1 for a details closed or open, found " +
             std::to_string(open);
    return false;
  }
  *state = DetailsState{index, open == 1};
  return true;
}

}  // namespace

void WriteDetailsStates(MessageWriter& out, const std::vector<DetailsState>& states) {
  // Nothing is checked on this side: a count or index past the bounds is written as it is and
  // refused by ReadDetailsStates.
  out.Int(int32_t(states.size()));
  for (const DetailsState& state : states) {
    out.Int(state.index);
    out.Int(state.open ? 1 : 0);
  }
}

// Unlike the helpers above, this copies the reader's own errors out, so false covers both a short
// payload and a bad value. On failure the states read before the bad one stay in the vector.
bool ReadDetailsStates(MessageReader& in, std::vector<DetailsState>* states, std::string* error) {
  states->clear();
  int32_t count = 0;
  if (!in.Int(&count)) {
    *error = in.Error();
    return false;
  }
  if (count < 0 || count > kMaxDetailsIndex) {
    *error = "at byte " + std::to_string(in.Offset() - 4) + ": expected at most " + std::to_string(kMaxDetailsIndex) +
             " details' states, found " + std::to_string(count);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    DetailsState state;
    if (!ReadDetailsState(in, &state, error)) return false;
    // ReadDetailsState also returns true when the payload ran out; without this check a default
    // state, index 0 and closed, would be added for it.
    if (!in.Error().empty()) {
      *error = in.Error();
      return false;
    }
    states->push_back(state);
  }
  return true;
}

void WriteFragment(MessageWriter& out, Fragment fragment, int top) {
  out.Int(int32_t(fragment));
  // The top is left out for the other kinds, matching ReadFragment; an extra word would shift
  // every field after it.
  if (fragment == Fragment::kFound) out.Int(top);
}

MessageWriter::MessageWriter(MessageKind kind, uint32_t sequence) {
  Word(uint32_t(kind));
  Word(sequence);
  Word(0);  // the length, set by Finish
}

void MessageWriter::Word(uint32_t v) {
  // Lowest byte first, the reverse of ReadWord; the cast to char keeps only the low eight bits of
  // each shift.
  for (int i = 0; i < 4; ++i) m_bytes.push_back(char(v >> (8 * i)));
}

// Negative numbers travel as two's complement: -1 becomes FF FF FF FF, and the cast in
// MessageReader::Int restores it.
void MessageWriter::Int(int32_t v) { Word(uint32_t(v)); }

void MessageWriter::Double(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  Word(uint32_t(bits));
  Word(uint32_t(bits >> 32));
}

void MessageWriter::String(const std::string& s) {
  Word(uint32_t(s.size()));
  m_bytes += s;
}

void MessageWriter::StringHead(size_t size) {
  Word(uint32_t(size));
  // Set rather than added to, so a message can have only one trailing string.
  m_trailing = size;
}

const std::string& MessageWriter::Finish() {
  // With one Int and StringHead(1000) the buffer holds 12 + 4 + 4 = 20 bytes, so the length is 20
  // - 12 + 1000 = 1008, though the last 1000 bytes are not in the buffer.
  const uint32_t length = uint32_t(m_bytes.size() - kMessageHeaderBytes + m_trailing);
  for (int i = 0; i < 4; ++i) m_bytes[8 + i] = char(length >> (8 * i));
  // This refers to the writer's own buffer, so it must be used while the writer lives and before
  // more fields are added.
  return m_bytes;
}

// The one place where the offset moves. The first error is kept, and the pointer handed out leads
// into the caller's payload, which must outlive the reader.
bool MessageReader::Take(size_t n, const char* what, const char** out) {
  if (!m_error.empty()) return false;
  // The offset never passes the size, so this subtraction cannot wrap, whereas adding a large
  // length to the offset might.
  if (m_size - m_offset < n) {
    m_error = "at byte " + std::to_string(m_offset) + ": expected " + std::to_string(n) + " bytes of " + what +
              ", found " + std::to_string(m_size - m_offset);
    return false;
  }
  *out = m_data + m_offset;
  m_offset += n;
  return true;
}

bool MessageReader::Int(int32_t* v) {
  const char* p;
  if (!Take(4, "an integer", &p)) return false;
  *v = int32_t(ReadWord(p));
  return true;
}

bool MessageReader::Double(double* v) {
  const char* p;
  if (!Take(8, "a number", &p)) return false;
  const uint64_t bits = uint64_t(ReadWord(p)) | uint64_t(ReadWord(p + 4)) << 32;
  std::memcpy(v, &bits, sizeof bits);
  return true;
}

bool MessageReader::String(std::string* s, uint32_t max) {
  const char* p;
  if (!Take(4, "a string's length", &p)) return false;
  const uint32_t length = ReadWord(p);
  // Tested before the bytes are taken, so a length over the caller's bound is reported as such
  // even when the payload is short as well.
  if (length > max) {
    m_error = "at byte " + std::to_string(m_offset - 4) + ": expected a string of at most " + std::to_string(max) +
              " bytes, found a length of " + std::to_string(length);
    return false;
  }
  if (!Take(length, "a string", &p)) return false;
  s->assign(p, length);
  return true;
}

bool MessageReader::End() {
  if (!m_error.empty()) return false;
  if (m_offset != m_size) {
    m_error = "at byte " + std::to_string(m_offset) + ": expected the message's end, found " +
              std::to_string(m_size - m_offset) + " more bytes";
    return false;
  }
  return true;
}

bool MessageStream::HasMessage() const {
  if (m_buffer.size() < kMessageHeaderBytes) return false;
  const uint32_t length = ReadWord(m_buffer.data() + 8);
  // A length over the bound counts as waiting, so that Take is called and reports it instead of
  // the caller waiting for a payload that would be refused.
  return length > m_max || m_buffer.size() - kMessageHeaderBytes >= length;
}

MessageStream::Next MessageStream::Take(MessageHeader* header, std::string* payload, std::string* error) {
  if (m_buffer.size() < kMessageHeaderBytes) return Next::kNone;
  header->kind = ReadWord(m_buffer.data());
  header->sequence = ReadWord(m_buffer.data() + 4);
  header->length = ReadWord(m_buffer.data() + 8);
  if (header->length > m_max) {
    *error = "at byte 8 of a message: expected a length of at most " + std::to_string(m_max) + ", found " +
             std::to_string(header->length);
    // The bytes stay in the buffer, so each later Take reports the same error; with no usable
    // length there is no telling where the next message starts.
    return Next::kBroken;
  }
  // The header is already filled in at this point, but it counts only once kMessage is returned.
  if (m_buffer.size() - kMessageHeaderBytes < header->length) return Next::kNone;
  payload->assign(m_buffer, kMessageHeaderBytes, header->length);
  // Only this message is removed. One Feed may have brought several, so the caller takes again
  // until kNone.
  m_buffer.erase(0, kMessageHeaderBytes + header->length);
  return Next::kMessage;
}

// A break leaves the switch for End, which turns any error stored by the reader into a failure; a
// bad value returns at once through fail. On false the reply may be partly filled and must not be
// used.
bool DecodeReply(const MessageHeader& header, const std::string& payload, Reply* reply, std::string* error) {
  MessageReader in(payload.data(), payload.size());
  *reply = Reply();
  // The number is not checked yet; the switch's default refuses whatever is not a reply.
  reply->kind = MessageKind(header.kind);
  reply->sequence = header.sequence;
  const auto fail = [&](const std::string& why) {
    *error = why;
    return false;
  };
  int32_t a = 0, b = 0;
  switch (reply->kind) {
    case MessageKind::kLoaded: {
      int32_t ok = 0;
      if (!in.Int(&ok)) break;
      if (ok != 0 && ok != 1) return fail("at byte 0: expected 0 or 1 for the outcome, found " + std::to_string(ok));
      reply->ok = ok == 1;
      if (!reply->ok) {
        // The result can be ignored, since a failed read is found by End.
        in.String(&reply->reason, kMaxReplyAddressBytes);
        break;
      }
      if (!in.Int(&a)) break;
      if (a < 1 || a > kMaxLayoutPixels)
        return fail("at byte 4: expected a layout width of 1.." + std::to_string(kMaxLayoutPixels) + ", found " +
                    std::to_string(a));
      reply->layout_width = a;
      if (!ReadDocumentSize(in, reply, error)) return false;
      int32_t count = 0;
      if (!in.Int(&count)) break;
      // Bounded before the resize, which would otherwise allocate for whatever count the payload
      // states.
      if (count < 0 || uint32_t(count) > kMaxWantedPictures)
        return fail("expected at most " + std::to_string(kMaxWantedPictures) + " pictures, found " +
                    std::to_string(count));
      reply->pictures.resize(size_t(count));
      // This break leaves only the loop. ReadFragment then fails on the stored error without
      // touching the reply, and End reports it.
      for (std::string& address : reply->pictures)
        if (!in.String(&address, kMaxReplyAddressBytes)) break;
      if (!ReadFragment(in, reply, error)) return false;
      break;
    }
    case MessageKind::kRelaid:
      if (!ReadDocumentSize(in, reply, error)) return false;
      if (!in.Int(&a)) break;
      if (a < -kMaxDocumentPixels || a > kMaxDocumentPixels)
        return fail("at byte 8: expected a move of at most " + std::to_string(kMaxDocumentPixels) + " pixels, found " +
                    std::to_string(a));
      reply->moved = a;
      break;
    case MessageKind::kBlock: {
      int32_t found = 0, box[4] = {};
      if (!in.Int(&found)) break;
      if (found != 0 && found != 1)
        return fail("at byte 0: expected 0 or 1 for the block, found " + std::to_string(found));
      reply->found = found == 1;
      if (!reply->found) break;
      // The corner is widened to 64 bits before abs because -2147483648 has no positive 32-bit
      // counterpart.
      if (!in.Int(&box[0]) || !in.Int(&box[1]) || !in.Int(&box[2]) || !in.Int(&box[3])) break;
      // A block may start left of or above the page (a negative margin),
      // never past its bounds.
      if (std::abs(int64_t(box[0])) > kMaxDocumentPixels || std::abs(int64_t(box[1])) > kMaxDocumentPixels ||
          !SizeWithin(box[2]) || !SizeWithin(box[3]))
        return fail("at byte 4: expected a block within " + std::to_string(kMaxDocumentPixels) + " pixels, found " +
                    std::to_string(box[2]) + " x " + std::to_string(box[3]) + " at " + std::to_string(box[0]) + ", " +
                    std::to_string(box[1]));
      reply->x = box[0];
      reply->y = box[1];
      reply->width = box[2];
      reply->height = box[3];
      break;
    }
    case MessageKind::kDrawn:
      if (!in.Int(&a) || !in.Int(&b) || !in.Double(&reply->scale)) break;
      // The sizes are checked against the request by the caller; here only
      // that they are sizes at all.
      if (a < 0 || b < 0)
        return fail("expected a picture size, found " + std::to_string(a) + " x " + std::to_string(b));
      // The finite test is needed for NaN, for which the comparison with 0 is false.
      if (!std::isfinite(reply->scale) || reply->scale <= 0)
        return fail("expected a positive scale, found " + std::to_string(reply->scale));
      reply->width = a;
      reply->height = b;
      break;
    case MessageKind::kLink:
      if (!in.String(&reply->link, kMaxReplyAddressBytes)) break;
      if (!ReadFragment(in, reply, error)) return false;
      if (!in.Int(&a)) break;
      if (a != 0 && a != 1)
        return fail("at byte " + std::to_string(in.Offset() - 4) +
                    ": expected 0 or 1 for a summary's details opened or closed, found " + std::to_string(a));
      reply->toggled = a == 1;
      // The document's size and the details' state follow only a toggle, so for a plain link both
      // keep their defaults.
      if (!reply->toggled) break;
      if (!ReadDocumentSize(in, reply, error)) return false;
      if (!ReadDetailsState(in, &reply->details, error)) return false;
      break;
    // Carries no fields, so End refuses a payload of even one byte.
    case MessageKind::kReady:
      break;
    case MessageKind::kTaken:
      if (!in.Int(&a)) break;
      if (a != 0 && a != 1) return fail("at byte 0: expected 0 or 1 for the picture, found " + std::to_string(a));
      reply->kept = a == 1;
      if (!reply->kept) in.String(&reply->reason, kMaxReplyAddressBytes);
      break;
    case MessageKind::kProbed:
      if (in.Int(&a)) reply->probe_errno = a;
      break;
    default:
      return fail("expected a reply, found a message of kind " + std::to_string(header.kind));
  }
  if (!in.End()) return fail(in.Error());
  return true;
}

// Expects a reply that DecodeReply accepted: it has refused negative picture sizes, which the
// casts to size_t below would turn into huge ones.
bool ReplyAnswers(const Asked& asked, const Reply& reply, size_t memory_bytes, std::string* error) {
  // The sequence number tells apart two replies of the same kind, so a late answer to an earlier
  // request is not taken for this one.
  if (reply.kind != asked.kind || reply.sequence != asked.sequence) {
    *error = "expected reply " + std::to_string(asked.sequence) + " of kind " + std::to_string(int(asked.kind)) +
             ", found " + std::to_string(reply.sequence) + " of kind " + std::to_string(int(reply.kind));
    return false;
  }
  // A pixel takes four bytes: 320 x 480 needs 614400 bytes of shared memory. Multiplying as size_t
  // avoids the overflow that int would meet with large sides.
  if (reply.kind == MessageKind::kDrawn && (reply.width != asked.width || reply.height != asked.height ||
                                            size_t(reply.width) * size_t(reply.height) * 4 > memory_bytes)) {
    *error = "expected a picture of " + std::to_string(asked.width) + " x " + std::to_string(asked.height) +
             " within " + std::to_string(memory_bytes) + " bytes, found " + std::to_string(reply.width) + " x " +
             std::to_string(reply.height);
    return false;
  }
  return true;
}

}  // namespace page
