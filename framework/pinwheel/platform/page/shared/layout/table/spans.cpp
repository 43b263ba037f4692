#include "framework/pinwheel/platform/page/shared/layout/table/spans.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/shared/layout/presentational.attributes.h"

namespace page {

namespace {

bool IsElement(const GumboNode* node, GumboTag tag) {
  return node && node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag &&
         node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

bool IsCell(const GumboNode* node) { return IsElement(node, GUMBO_TAG_TD) || IsElement(node, GUMBO_TAG_TH); }

// What the engine reads: atoi's value (strtol's, cut to an int).
int EngineReads(const char* value) { return int(std::strtol(value, nullptr, 10)); }

// Sets the attribute's value to `span` where the engine would read another.
void Write(GumboAttribute* attribute, long span) {
  if (EngineReads(attribute->value) == span) return;
  const std::string text = std::to_string(span);
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy) return;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  std::free(const_cast<char*>(attribute->value));
  attribute->value = copy;
}

// A cell's spans; `rows_left` counts its row and those after it in its
// row group (1 for a cell outside a row).
void BoundCell(GumboNode* cell, long rows_left) {
  GumboVector& attributes = cell->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    auto* attribute = static_cast<GumboAttribute*>(attributes.data[i]);
    long n = 1;
    if (strcasecmp(attribute->name, "colspan") == 0) {
      if (!IntegerValue(attribute->value, kMaxColspan, &n) || n == 0) n = 1;
      Write(attribute, n);
    } else if (strcasecmp(attribute->name, "rowspan") == 0) {
      if (!IntegerValue(attribute->value, kMaxRowspan, &n)) n = 1;
      Write(attribute, n == 0 ? rows_left : std::min(n, rows_left));
    }
  }
}

// Any other element spans one.
void BoundOther(GumboNode* node) {
  GumboVector& attributes = node->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    auto* attribute = static_cast<GumboAttribute*>(attributes.data[i]);
    if (strcasecmp(attribute->name, "colspan") == 0 || strcasecmp(attribute->name, "rowspan") == 0)
      Write(attribute, 1);
  }
}

}  // namespace

void BoundTableSpans(GumboNode* root) {
  std::vector<GumboNode*> stack{root};
  while (!stack.empty()) {
    GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboVector& children = node->v.element.children;
    // A row's cells are bounded from its group, where the rows are counted.
    long rows = 0;
    for (unsigned i = 0; i < children.length; ++i)
      rows += IsElement(static_cast<GumboNode*>(children.data[i]), GUMBO_TAG_TR);
    for (unsigned i = 0; i < children.length; ++i) {
      auto* child = static_cast<GumboNode*>(children.data[i]);
      if (IsElement(child, GUMBO_TAG_TR)) {
        const GumboVector& cells = child->v.element.children;
        for (unsigned k = 0; k < cells.length; ++k) {
          auto* cell = static_cast<GumboNode*>(cells.data[k]);
          if (IsCell(cell)) BoundCell(cell, rows);
        }
        --rows;
      }
      stack.push_back(child);
    }
    if (IsCell(node)) {
      if (!IsElement(node->parent, GUMBO_TAG_TR)) BoundCell(node, 1);
    } else {
      BoundOther(node);
    }
  }
}

}  // namespace page
