#include "framework/pinwheel/platform/page/shared/gumbo.repeated.attributes.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace page {

namespace {

// What a tag read again holds of one attribute, its source pieces and
// places those of the page's own source.
struct Attribute {
  GumboAttributeNamespaceEnum space = GUMBO_ATTR_NAMESPACE_NONE;
  std::string name, value;
  GumboStringPiece original_name{}, original_value{};
  GumboSourcePosition name_start{}, name_end{}, value_start{}, value_end{};
};

// A tag read again: its attributes, or none when it could not be read.
struct Reading {
  bool read = false;
  std::vector<Attribute> attributes;
};

// The name the tokenizer gave an attribute is the one its source writes
// (ASCII lowered); a glued one's source runs on over the names after it.
bool Glued(const GumboElement& element) {
  for (unsigned i = 0; i < element.attributes.length; ++i) {
    const auto* a = static_cast<const GumboAttribute*>(element.attributes.data[i]);
    const size_t n = std::strlen(a->name);
    if (n != a->original_name.length || strncasecmp(a->name, a->original_name.data, n) != 0) return true;
  }
  return false;
}

// Where a tag's name ends in its source ("<name ..."): where the tokenizer
// ends it.
size_t NameEnd(const GumboStringPiece& tag) {
  size_t i = 1;
  for (; i < tag.length; ++i) {
    const char c = tag.data[i];
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>') break;
  }
  return i;
}

size_t CodePoints(const char* text, size_t bytes) {
  size_t n = 0;
  for (size_t i = 0; i < bytes; ++i) n += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  return n;
}

// The tag read alone, under a name that parses as an element anywhere
// ("<span" and the source from the tag's name on), with every error
// recorded, which a tag's own length bounds. What it read is mapped back
// to the page's source.
Reading ReadAgain(const GumboElement& element) {
  Reading reading;
  const GumboStringPiece& tag = element.original_tag;
  if (tag.length < 2 || tag.data[0] != '<') return reading;
  static const char kName[] = "<span";
  constexpr size_t kNameLength = sizeof kName - 1;
  const size_t end = NameEnd(tag);
  const std::string text = kName + std::string(tag.data + end, tag.length - end);
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
  if (!output) return reading;
  // The document's <html>, its <body>, and the span first in it.
  const GumboNode* span = nullptr;
  const GumboVector& parts = output->root->v.element.children;
  for (unsigned i = 0; i < parts.length && !span; ++i) {
    const auto* body = static_cast<const GumboNode*>(parts.data[i]);
    if (body->type != GUMBO_NODE_ELEMENT || body->v.element.tag != GUMBO_TAG_BODY) continue;
    const GumboVector& children = body->v.element.children;
    if (children.length > 0) {
      const auto* first = static_cast<const GumboNode*>(children.data[0]);
      if (first->type == GUMBO_NODE_ELEMENT && first->v.element.tag == GUMBO_TAG_SPAN) span = first;
    }
  }
  if (span) {
    // A place in `text` and the same in the page's source: the source runs
    // from the tag's name on where the text runs from "<span" on.
    const long shift = long(end) - long(kNameLength);
    const long columns = long(CodePoints(tag.data, end)) - long(kNameLength);
    const auto piece = [&](const GumboStringPiece& p) {
      const size_t at = size_t(p.data - text.data());
      return at >= kNameLength && at + p.length <= text.size()
                 ? GumboStringPiece{tag.data + (long(at) + shift), p.length}
                 : GumboStringPiece{tag.data, 0};
    };
    const auto place = [&](const GumboSourcePosition& p) {
      GumboSourcePosition q = p;
      q.offset = unsigned(long(element.start_pos.offset) + shift + long(p.offset));
      q.line = element.start_pos.line + p.line - 1;
      if (p.line == 1) q.column = unsigned(long(element.start_pos.column) + columns + long(p.column) - 1);
      return q;
    };
    const GumboVector& read = span->v.element.attributes;
    for (unsigned i = 0; i < read.length; ++i) {
      const auto* a = static_cast<const GumboAttribute*>(read.data[i]);
      // One without a value has its name for its value's source, and no
      // value places of its own (the tokenizer leaves them unset).
      const bool valueless = a->original_value.data == a->original_name.data;
      reading.attributes.push_back({a->attr_namespace, a->name, a->value, piece(a->original_name),
                                    piece(a->original_value), place(a->name_start), place(a->name_end),
                                    place(valueless ? a->name_start : a->value_start),
                                    place(valueless ? a->name_end : a->value_end)});
    }
    reading.read = true;
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return reading;
}

// Freed as the parse's output frees an attribute (its allocator is
// malloc's).
void Free(GumboAttribute* a) {
  if (!a) return;
  std::free(const_cast<char*>(a->name));
  std::free(const_cast<char*>(a->value));
  std::free(a);
}

char* Copy(const std::string& s) {
  char* copy = static_cast<char*>(std::malloc(s.size() + 1));
  if (copy) std::memcpy(copy, s.c_str(), s.size() + 1);
  return copy;
}

GumboAttribute* Made(const Attribute& from) {
  auto* a = static_cast<GumboAttribute*>(std::calloc(1, sizeof(GumboAttribute)));
  if (!a) return nullptr;
  a->attr_namespace = from.space;
  a->name = Copy(from.name);
  a->value = Copy(from.value);
  a->original_name = from.original_name;
  a->original_value = from.original_value;
  a->name_start = from.name_start;
  a->name_end = from.name_end;
  a->value_start = from.value_start;
  a->value_end = from.value_end;
  if (!a->name || !a->value) {
    Free(a);
    return nullptr;
  }
  return a;
}

// The element takes the attributes its tag was read again with, and keeps
// those it holds from another tag (a repeated <body> or <html> adds its
// attributes to the first) whose names they do not take.
void Mend(GumboElement& element, const Reading& reading) {
  std::vector<GumboAttribute*> taken;
  for (const Attribute& from : reading.attributes) {
    GumboAttribute* a = Made(from);
    if (!a) {
      for (GumboAttribute* made : taken) Free(made);
      return;
    }
    taken.push_back(a);
  }
  const size_t own = taken.size();
  const GumboStringPiece& tag = element.original_tag;
  GumboVector& held = element.attributes;
  std::vector<GumboAttribute*> dropped;
  for (unsigned i = 0; i < held.length; ++i) {
    auto* a = static_cast<GumboAttribute*>(held.data[i]);
    const bool elsewhere = a->original_name.data < tag.data || a->original_name.data >= tag.data + tag.length;
    bool named = false;
    for (size_t k = 0; k < own && elsewhere && !named; ++k) named = std::strcmp(taken[k]->name, a->name) == 0;
    (elsewhere && !named ? taken : dropped).push_back(a);
  }
  void** data = nullptr;
  if (!taken.empty()) {
    data = static_cast<void**>(std::malloc(taken.size() * sizeof(void*)));
    if (!data) {
      for (size_t k = 0; k < own; ++k) Free(taken[k]);
      return;
    }
    std::memcpy(data, taken.data(), taken.size() * sizeof(void*));
  }
  for (GumboAttribute* a : dropped) Free(a);
  if (held.capacity > 0) std::free(held.data);
  held.data = data;
  held.length = held.capacity = unsigned(taken.size());
}

}  // namespace

void ReadRepeatedAttributes(GumboNode* root) {
  // Elements cloned from one tag (formatting elements opened again) share
  // its source: it is read once.
  std::map<const char*, Reading> readings;
  std::vector<GumboNode*> stack{root};
  while (!stack.empty()) {
    GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    GumboElement& element = node->v.element;
    if (element.tag_namespace == GUMBO_NAMESPACE_HTML && Glued(element)) {
      auto found = readings.find(element.original_tag.data);
      if (found == readings.end()) found = readings.emplace(element.original_tag.data, ReadAgain(element)).first;
      if (found->second.read) Mend(element, found->second);
    }
    for (unsigned i = 0; i < element.children.length; ++i)
      stack.push_back(static_cast<GumboNode*>(element.children.data[i]));
  }
}

}  // namespace page
