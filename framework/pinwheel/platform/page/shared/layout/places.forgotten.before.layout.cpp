#include "framework/pinwheel/platform/page/shared/layout/places.forgotten.before.layout.h"

#include <vector>

#include "framework/pinwheel/platform/page/shared/layout/litehtml.members.h"

namespace page {

void ForgetPlaces(const litehtml::element::ptr& root) {
  // Iterative: a page may nest elements as deep as its bounds allow.
  std::vector<litehtml::element*> stack{root.get()};
  while (!stack.empty()) {
    litehtml::element* el = stack.back();
    stack.pop_back();
    el->*LitehtmlMembers::kPosition = litehtml::position();
    for (const litehtml::element::ptr& child : el->*LitehtmlMembers::kChildren) stack.push_back(child.get());
  }
}

}  // namespace page
