#pragma once
// Boxes placed beside floats by their width as a page's first layout
// places them, at every layout. Before it lays out a box that holds its
// own floats (a table, a block whose overflow is not visible) or a
// picture, litehtml asks whether the box fits beside the floats on its
// line by the width the box has: the width of its last layout, none the
// first time. So a page's first layout set a table beside a float that
// its next moved below it. Each box forgets where its last layout put it
// before a layout starts, so each layout starts as the first did. The
// page engine's thread; the elements belong to the document that asked
// for them.
#include <litehtml/litehtml.h>

#include <utility>

namespace page {

// A box that can forget where its last layout put it.
class ForgetsItsPlace {
 public:
  virtual void ForgetPlace() = 0;

 protected:
  ~ForgetsItsPlace() = default;
};

template <class Element>
class FreshPlace : public Element, public ForgetsItsPlace {
 public:
  template <class... Args>
  explicit FreshPlace(Args&&... args) : Element(std::forward<Args>(args)...) {}

  void ForgetPlace() override { this->m_pos = litehtml::position(); }
};

// Before a layout of the page under `root`: every box forgets its place.
void ForgetPlaces(const litehtml::element::ptr& root);

}  // namespace page
