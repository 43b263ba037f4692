// Edge tables, local minima, scanbeams and intersections of the sweep.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/core/gpc/gpc.sweep.h"

namespace gpc_detail {
namespace {

struct Box {
  double xmin, ymin, xmax, ymax;
};

Box ContourBox(const gpc_vertex_list& c) {
  Box b = {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
  for (int i = 0; i < c.num_vertices; ++i) {
    b.xmin = std::min(b.xmin, c.vertex[i].x);
    b.xmax = std::max(b.xmax, c.vertex[i].x);
    b.ymin = std::min(b.ymin, c.vertex[i].y);
    b.ymax = std::max(b.ymax, c.vertex[i].y);
  }
  return b;
}

Box* ContourBoxes(const gpc_polygon* p) {
  Box* boxes = static_cast<Box*>(Allocate(sizeof(Box) * p->num_contours, "Bounding box creation"));
  for (int c = 0; c < p->num_contours; ++c) boxes[c] = ContourBox(p->contour[c]);
  return boxes;
}

bool Overlap(const Box& a, const Box& b) {
  return !(a.xmax < b.xmin || a.xmin > b.xmax) && !(a.ymax < b.ymin || a.ymin > b.ymax);
}

// Non-finite coordinates have no place in a sweep ordered by exact compares.
bool IsFinite(const gpc_vertex_list& c) {
  for (int i = 0; i < c.num_vertices; ++i) {
    if (!std::isfinite(c.vertex[i].x) || !std::isfinite(c.vertex[i].y)) return false;
  }
  return true;
}

int NextIndex(int i, int n) { return (i + 1) % n; }
int PrevIndex(int i, int n) { return (i + n - 1) % n; }

// Leaves out contours whose boxes cannot overlap the other input (negated
// vertex counts, restored by EdgeTables::Add).
void PreselectContours(gpc_polygon* subject, gpc_polygon* clip, gpc_op op) {
  Box* s = ContourBoxes(subject);
  Box* c = ContourBoxes(clip);
  for (int ci = 0; ci < clip->num_contours; ++ci) {
    bool overlap = false;
    for (int si = 0; si < subject->num_contours && !overlap; ++si) overlap = Overlap(s[si], c[ci]);
    if (!overlap) clip->contour[ci].num_vertices = -clip->contour[ci].num_vertices;
  }
  if (op == GPC_INT) {
    for (int si = 0; si < subject->num_contours; ++si) {
      bool overlap = false;
      for (int ci = 0; ci < clip->num_contours && !overlap; ++ci) overlap = Overlap(s[si], c[ci]);
      if (!overlap) subject->contour[si].num_vertices = -subject->contour[si].num_vertices;
    }
  }
  std::free(s);
  std::free(c);
}

}  // namespace

bool IsTrivialEmpty(gpc_op op, const gpc_polygon* subject, const gpc_polygon* clip) {
  const bool no_subject = subject->num_contours == 0, no_clip = clip->num_contours == 0;
  return (no_subject && no_clip) || (no_subject && (op == GPC_INT || op == GPC_DIFF)) || (no_clip && op == GPC_INT);
}

EdgeTables::~EdgeTables() {
  std::free(m_edges[0]);
  std::free(m_edges[1]);
  std::free(sbt);
}

void EdgeTables::AddY(double y) {
  if (sbt_entries == m_sbt_capacity) {
    m_sbt_capacity = m_sbt_capacity ? m_sbt_capacity * 2 : 64;
    sbt = static_cast<double*>(Reallocate(sbt, sizeof(double) * m_sbt_capacity, "sbt creation"));
  }
  sbt[sbt_entries++] = y;
}

void EdgeTables::Build(gpc_op op, gpc_polygon* subject, gpc_polygon* clip) {
  if ((op == GPC_INT || op == GPC_DIFF) && subject->num_contours > 0 && clip->num_contours > 0) {
    PreselectContours(subject, clip, op);
  }
  if (subject->num_contours > 0) Add(subject, kSubj, op);
  if (clip->num_contours > 0) Add(clip, kClip, op);
  LinkBounds();
  std::sort(sbt, sbt + sbt_entries);
  sbt_entries = static_cast<int>(std::unique(sbt, sbt + sbt_entries) - sbt);
}

namespace {
// Orders doubles with NaN after every number (a strict weak order, so the
// sorts below stay well defined whatever the arithmetic produced).
bool Before(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
  return a < b;
}
}  // namespace

// The local minimum table: one node per bottom y, lowest first, each with its
// bounds ordered by bottom x, then dx, and otherwise as they were added.
void EdgeTables::LinkBounds() {
  std::stable_sort(m_bounds.begin(), m_bounds.end(), [](const Edge* a, const Edge* b) {
    if (a->bot.y != b->bot.y) return a->bot.y < b->bot.y;
    if (a->bot.x != b->bot.x) return a->bot.x < b->bot.x;
    return Before(a->dx, b->dx);
  });
  LmtNode** link = &lmt;
  Edge** bound = nullptr;
  for (Edge* e : m_bounds) {
    if (!*link || (*link)->y != e->bot.y) {
      if (*link) link = &(*link)->next;
      LmtNode* node = m_lmt_arena.New<LmtNode>();
      node->y = e->bot.y;
      node->first_bound = nullptr;
      node->next = nullptr;
      *link = node;
      bound = &node->first_bound;
    }
    e->next_bound = nullptr;
    *bound = e;
    bound = &e->next_bound;
  }
  m_bounds.clear();
}

void EdgeTables::Add(gpc_polygon* p, int type, gpc_op op) {
  int total = 0;
  for (int c = 0; c < p->num_contours; ++c) {
    if (p->contour[c].num_vertices > 0) total += p->contour[c].num_vertices;
  }
  Edge* edges = static_cast<Edge*>(Allocate(sizeof(Edge) * (total ? total : 1), "edge table creation"));
  std::memset(static_cast<void*>(edges), 0, sizeof(Edge) * (total ? total : 1));
  m_edges[type] = edges;
  gpc_vertex* kept = static_cast<gpc_vertex*>(Allocate(sizeof(gpc_vertex) * (total ? total : 1), "edge table creation"));
  int e_index = 0;

  for (int c = 0; c < p->num_contours; ++c) {
    gpc_vertex_list& contour = p->contour[c];
    if (contour.num_vertices < 0) {  // left out by the pre-selection
      contour.num_vertices = -contour.num_vertices;
      continue;
    }
    const int count = contour.num_vertices;
    if (count == 0 || !IsFinite(contour)) continue;
    // Drop vertices in the middle of a horizontal run.
    int n = 0;
    for (int i = 0; i < count; ++i) {
      const double y = contour.vertex[i].y;
      const double prev_y = contour.vertex[(i + count - 1) % count].y;
      const double next_y = contour.vertex[(i + 1) % count].y;
      if (prev_y != y || next_y != y) {
        kept[n++] = contour.vertex[i];
        AddY(y);
      }
    }
    // One bound: from the minimum, follow `step` while the vertices rise.
    auto add_bound = [&](int min, int (*step)(int, int)) {
      int num_edges = 1;
      for (int max = step(min, n); kept[step(max, n)].y > kept[max].y; max = step(max, n)) ++num_edges;
      Edge* e = &edges[e_index];
      e_index += num_edges;
      int v = min;
      for (int i = 0; i < num_edges; ++i) {
        e[i].xb = kept[v].x;
        e[i].bot = kept[v];
        v = step(v, n);
        e[i].top = kept[v];
        e[i].dx = (e[i].top.x - e[i].bot.x) / (e[i].top.y - e[i].bot.y);
        e[i].type = type;
        e[i].succ = (i < num_edges - 1) ? &e[i + 1] : nullptr;
        e[i].pred = i > 0 ? &e[i - 1] : nullptr;
        e[i].bside[kClip] = op == GPC_DIFF ? kRight : kLeft;
        e[i].bside[kSubj] = kLeft;
      }
      m_bounds.push_back(e);
    };
    for (int min = 0; min < n; ++min) {
      const double y = kept[min].y;
      const double prev_y = kept[PrevIndex(min, n)].y, next_y = kept[NextIndex(min, n)].y;
      // Forward bound: previous not lower, next higher.
      if (prev_y >= y && next_y > y) add_bound(min, NextIndex);
      // Reverse bound: previous higher, next not lower.
      if (prev_y > y && next_y >= y) add_bound(min, PrevIndex);
    }
  }
  std::free(kept);
}

// The active edge table is ordered by xb, then by dx.
void AddBoundsToAet(Edge** aet, Edge* bounds) {
  Edge* prev = nullptr;
  Edge** link = aet;
  for (Edge* edge = bounds; edge; edge = edge->next_bound) {
    // Bounds come ordered as the table is: each one goes after the one
    // before it, so the search goes on from there.
    while (*link && (edge->xb > (*link)->xb || (edge->xb == (*link)->xb && edge->dx >= (*link)->dx))) {
      prev = *link;
      link = &(*link)->next;
    }
    edge->prev = prev;
    edge->next = *link;
    if (*link) (*link)->prev = edge;
    *link = edge;
    prev = edge;
    link = &edge->next;
  }
}

namespace {

// Intersections are gathered as found and ordered once the beam is complete.
void AddIntersection(Arena& arena, std::vector<ItNode*>& found, Edge* e0, Edge* e1, double x, double y) {
  ItNode* node = arena.New<ItNode>();
  node->ie[0] = e0;
  node->ie[1] = e1;
  node->point.x = x;
  node->point.y = y;
  node->next = nullptr;
  found.push_back(node);
}

// Sorted edge table: `st` holds the edges so far, rightmost at top first.
void AddStEdge(Arena& st_arena, Arena& it_arena, StNode** st, std::vector<ItNode*>& found, Edge* edge, double dy) {
  for (;;) {
    if (*st) {
      const double den = ((*st)->xt - (*st)->xb) - (edge->xt - edge->xb);
      if (!(edge->xt >= (*st)->xt || edge->dx == (*st)->dx || std::fabs(den) <= DBL_EPSILON)) {
        const double r = (edge->xb - (*st)->xb) / den;
        const double x = (*st)->xb + r * ((*st)->xt - (*st)->xb);
        AddIntersection(it_arena, found, (*st)->edge, edge, x, r * dy);
        st = &(*st)->prev;
        continue;
      }
    }
    StNode* node = st_arena.New<StNode>();
    node->edge = edge;
    node->xb = edge->xb;
    node->xt = edge->xt;
    node->dx = edge->dx;
    node->prev = *st;
    *st = node;
    return;
  }
}

}  // namespace

ItNode* BuildIntersectionTable(Arena& arena, Arena& st_arena, Edge* aet, double dy) {
  std::vector<ItNode*> found;
  StNode* st = nullptr;
  st_arena.Reset();
  for (Edge* edge = aet; edge; edge = edge->next) {
    if (edge->bstate[kAbove] == kBundleHead || edge->bundle[kAbove][kClip] || edge->bundle[kAbove][kSubj]) {
      AddStEdge(st_arena, arena, &st, found, edge, dy);
    }
  }
  // Lowest first; intersections at one height in the order they were found.
  std::stable_sort(found.begin(), found.end(),
                   [](const ItNode* a, const ItNode* b) { return Before(a->point.y, b->point.y); });
  ItNode* it = nullptr;
  for (size_t i = found.size(); i-- > 0;) {
    found[i]->next = it;
    it = found[i];
  }
  return it;
}

}  // namespace gpc_detail
