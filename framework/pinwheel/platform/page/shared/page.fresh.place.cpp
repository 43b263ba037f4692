#include "framework/pinwheel/platform/page/shared/page.fresh.place.h"

#include <vector>

namespace page {

void ForgetPlaces(const litehtml::element::ptr& root) {
  // Iterative: a page may nest elements as deep as its bounds allow.
  std::vector<litehtml::element*> stack{root.get()};
  while (!stack.empty()) {
    litehtml::element* el = stack.back();
    stack.pop_back();
    if (auto* forgets = dynamic_cast<ForgetsItsPlace*>(el)) forgets->ForgetPlace();
    for (size_t i = 0, n = el->get_children_count(); i < n; ++i) stack.push_back(el->get_child(int(i)).get());
  }
}

}  // namespace page
