// Set operations delivering triangle strips.
#include <cstdlib>

#include "framework/core/debug/log.h"
#include "framework/core/gpc/gpc.sweep.h"

namespace gpc_detail {
namespace {

// Turns the events of the scanbeam sweep into triangle strips and hands them over in heap arrays.
// Sweep calls OnVertex for the vertices on a beam's bottom, left to right, then OnIntersection for
// the crossings inside the beam. Both find the strip to extend through an edge's outp, so the left
// and right edges of one filled area point at the same node. A strip grows as separate left and
// right chains, which Result interleaves after the sweep. Within a boundary, m_cf and m_cft
// remember the left edge and its class until the matching right edge arrives.
class StripOutput {
 public:
  StripOutput() : m_vertices("tristrip vertex creation"), m_strips("tristrip node creation") {}

  // cf and cft carry over from one boundary to the next.
  void OnBoundary() {}

  void OnVertex(int cls, Edge* edge, double xb, double yb) {
    switch (cls) {
      case kEMN:
        NewStrip(edge, xb, yb);
        m_cf = edge;
        break;
      case kERI:
        if (!m_cf) break;
        edge->outp[kAbove] = m_cf->outp[kAbove];
        // With equal x both edges start in one point, which kEMN has already put into the left
        // chain.
        if (xb != m_cf->xb) Add(edge->outp[kAbove], kRight, xb, yb);
        m_cf = nullptr;
        break;
      case kELI:
        Add(edge->outp[kBelow], kLeft, xb, yb);
        edge->outp[kAbove] = nullptr;
        m_cf = edge;
        break;
      case kEMX:
        // An area that closes in a point already has its tip from the left side; a right vertex at
        // the same x would only repeat it.
        if (!m_cf || xb != m_cf->xb) Add(edge->outp[kBelow], kRight, xb, yb);
        edge->outp[kAbove] = nullptr;
        m_cf = nullptr;
        break;
      case kIMN:
        if (!m_cf) break;
        // An edge now splits the area above, so the strip carried on the left edge cannot simply
        // run on.
        if (m_cft == kLED) RestartCarried(yb);
        edge->outp[kAbove] = m_cf->outp[kAbove];
        Add(edge->outp[kAbove], kRight, xb, yb);
        break;
      case kILI:
        NewStrip(edge, xb, yb);
        m_cf = edge;
        m_cft = kILI;
        break;
      case kIRI:
        if (m_cft == kLED && m_cf) RestartCarried(yb);
        Add(edge->outp[kBelow], kRight, xb, yb);
        edge->outp[kAbove] = nullptr;
        break;
      case kIMX:
        Add(edge->outp[kBelow], kLeft, xb, yb);
        edge->outp[kAbove] = nullptr;
        // Makes a following kRED take its branch for strips that end here, although m_cf may still
        // be a carried left edge.
        m_cft = kIMX;
        break;
      case kIMM:
        Add(edge->outp[kBelow], kLeft, xb, yb);
        if (m_cf) {
          edge->outp[kAbove] = m_cf->outp[kAbove];
          if (xb != m_cf->xb) Add(m_cf->outp[kAbove], kRight, xb, yb);
        }
        m_cf = edge;
        break;
      case kEMM:
        Add(edge->outp[kBelow], kRight, xb, yb);
        edge->outp[kAbove] = nullptr;
        NewStrip(edge, xb, yb);
        m_cf = edge;
        break;
      case kLED:
        // A left edge that merely passes yb has no corner here, so its strip runs on without a
        // vertex. Should the right side need one after all, kRED or RestartCarried adds it.
        if (edge->bot.y == yb) Add(edge->outp[kBelow], kLeft, xb, yb);
        edge->outp[kAbove] = edge->outp[kBelow];
        m_cf = edge;
        m_cft = kLED;
        break;
      case kRED:
        if (!m_cf) break;
        edge->outp[kAbove] = m_cf->outp[kAbove];
        // If both edges only pass through, nothing is added and the strip spans several beams. If
        // just the right edge starts here, the left chain gets a vertex at the same height too, so
        // the chains stay in step.
        if (m_cft == kLED) {
          if (m_cf->bot.y == yb) {
            Add(edge->outp[kBelow], kRight, xb, yb);
          } else if (edge->bot.y == yb) {
            Add(m_cf->outp[kBelow], kLeft, m_cf->xb, yb);
            Add(edge->outp[kBelow], kRight, xb, yb);
          }
        } else {
          // The strip below ends at this boundary and another one goes on above it, so the corner
          // belongs to both.
          Add(edge->outp[kBelow], kRight, xb, yb);
          Add(edge->outp[kAbove], kRight, xb, yb);
        }
        m_cf = nullptr;
        break;
      default:
        break;
    }
  }

  // The sweep swaps e0 and e1 in the table only after this call. Left(e0) and Right(e1) therefore
  // search the order below the crossing, while above it e1 is the left edge and e0 the right one.
  void OnIntersection(int cls, Edge* e0, Edge* e1, double ix, double iy) {
    PolygonNode* p = e0->outp[kAbove];
    PolygonNode* q = e1->outp[kAbove];
    double px = 0.0, nx = 0.0;
    Edge* P = nullptr;
    Edge* N = nullptr;
    switch (cls) {
      case kEMN:
        NewStrip(e1, ix, iy);
        e0->outp[kAbove] = e1->outp[kAbove];
        break;
      case kERI:
        if (p) CarryAcross(p, kRight, e0, e1, e1, ix, iy);
        break;
      case kELI:
        if (q) CarryAcross(q, kLeft, e0, e1, e0, ix, iy);
        break;
      case kEMX:
        if (p && q) {
          Add(p, kLeft, ix, iy);
          e0->outp[kAbove] = nullptr;
          e1->outp[kAbove] = nullptr;
        }
        break;
      case kIMN:
        P = Left(e0, iy, &px);
        N = Right(e1, iy, &nx);
        // Close the old strip on both sides before the restarts below overwrite outp. Above the
        // crossing, one new strip lies between P and e1 and another between e0 and N.
        if (P) Add(P->outp[kAbove], kLeft, px, iy);
        if (N) Add(N->outp[kAbove], kRight, nx, iy);
        if (P) {
          NewStrip(P, px, iy);
          e1->outp[kAbove] = P->outp[kAbove];
          Add(e1->outp[kAbove], kRight, ix, iy);
        }
        NewStrip(e0, ix, iy);
        if (N) {
          N->outp[kAbove] = e0->outp[kAbove];
          Add(N->outp[kAbove], kRight, nx, iy);
        }
        break;
      case kILI:
        if (p) CarryAcross(p, kLeft, e0, e1, e1, ix, iy);
        break;
      case kIRI:
        if (q) CarryAcross(q, kRight, e0, e1, e0, ix, iy);
        break;
      case kIMX:
        if (p && q) {
          // Two strips meet: p ends with the crossing on its right, q with the crossing on its
          // left. A single strip from P to N takes over above.
          Add(p, kRight, ix, iy);
          Add(q, kLeft, ix, iy);
          e0->outp[kAbove] = nullptr;
          e1->outp[kAbove] = nullptr;
          P = Left(e0, iy, &px);
          N = Right(e1, iy, &nx);
          if (P) {
            Add(P->outp[kAbove], kLeft, px, iy);
            NewStrip(P, px, iy);
          }
          if (N) {
            // N still points at the old strip here; the second Add, after the switch, gives the
            // same point to the merged strip.
            Add(N->outp[kAbove], kRight, nx, iy);
            if (P) {
              N->outp[kAbove] = P->outp[kAbove];
              Add(N->outp[kAbove], kRight, nx, iy);
            }
          }
        }
        break;
      case kIMM:
        if (p && q) {
          Add(p, kRight, ix, iy);
          Add(q, kLeft, ix, iy);
          P = Left(e0, iy, &px);
          N = Right(e1, iy, &nx);
          if (P) {
            Add(P->outp[kAbove], kLeft, px, iy);
            NewStrip(P, px, iy);
          }
          if (N) Add(N->outp[kAbove], kRight, nx, iy);
          if (P) {
            e1->outp[kAbove] = P->outp[kAbove];
            Add(e1->outp[kAbove], kRight, ix, iy);
          }
          // The second of two fresh strips: P to e1 was started above, and this one runs from e0
          // to N.
          NewStrip(e0, ix, iy);
          if (N) {
            N->outp[kAbove] = e0->outp[kAbove];
            Add(N->outp[kAbove], kRight, nx, iy);
          }
        }
        break;
      case kEMM:
        if (p && q) {
          Add(p, kLeft, ix, iy);
          NewStrip(e1, ix, iy);
          e0->outp[kAbove] = e1->outp[kAbove];
        }
        break;
      default:
        break;
    }
  }

  void Result(gpc_tristrip* result) {
    result->num_strips = 0;
    result->strip = nullptr;
    int count = 0;
    // Fewer than three vertices make no triangle. The filling loop must apply the same test, or it
    // would overrun the array sized here.
    for (PolygonNode* s = m_first; s; s = s->next) count += s->active > 2;
    if (count == 0) return;
    result->strip = static_cast<gpc_vertex_list*>(Allocate(sizeof(gpc_vertex_list) * count, "tristrip list creation"));
    int i = 0;
    for (PolygonNode* s = m_first; s; s = s->next) {
      if (s->active <= 2) continue;
      gpc_vertex_list& strip = result->strip[i++];
      strip.num_vertices = s->active;
      strip.vertex = static_cast<gpc_vertex*>(Allocate(sizeof(gpc_vertex) * s->active, "tristrip creation"));
      int v = 0;
      VertexNode* lt = s->v[kLeft];
      VertexNode* rt = s->v[kRight];
      // Left goes first, and once one chain runs out the rest of the other follows. The unit
      // square has left (0,0), (0,1) and right (1,0), (1,1), giving (0,0), (1,0), (0,1), (1,1):
      // two triangles.
      while (lt || rt) {
        if (lt) { strip.vertex[v++] = {lt->x, lt->y}; lt = lt->next; }
        if (rt) { strip.vertex[v++] = {rt->x, rt->y}; rt = rt->next; }
      }
    }
    result->num_strips = count;
  }

 private:
  void Add(PolygonNode* s, int side, double x, double y) {
    // Edges that bound no filled area carry a null strip, so callers may pass outp unchecked.
    if (!s) return;
    VertexNode* v = m_vertices.New<VertexNode>();
    v->x = x;
    v->y = y;
    if (s->tail[side]) s->tail[side]->next = v; else s->v[side] = v;
    s->tail[side] = v;
    ++s->active;
  }
  // Sets only outp[kAbove]; the strip below the boundary stays reachable through outp[kBelow] and
  // can still be closed. Strips are linked in order of creation, which is also the order of the
  // result.
  void NewStrip(Edge* edge, double x, double y) {
    PolygonNode* s = m_strips.New<PolygonNode>();
    if (m_last) m_last->next = s; else m_first = s;
    m_last = s;
    Add(s, kLeft, x, y);
    edge->outp[kAbove] = s;
  }
  // Strip `s` goes on across the crossing of e0 (left) and e1 (right) on
  // `to`, one of them: the crossing joins `side` of the strip, and the nearest
  // strip on the other side (left of e0 or right of e1) gets a vertex there.
  void CarryAcross(PolygonNode* s, int side, Edge* e0, Edge* e1, Edge* to, double ix, double iy) {
    double x = 0.0;
    // The neighbour's vertex sits at the height of the crossing, so both chains advance together.
    Edge* neighbour = side == kRight ? Left(e0, iy, &x) : Right(e1, iy, &x);
    Add(s, side, ix, iy);
    if (neighbour) Add(neighbour->outp[kAbove], side == kRight ? kLeft : kRight, x, iy);
    to->outp[kAbove] = s;
    (to == e0 ? e1 : e0)->outp[kAbove] = nullptr;
  }
  // A strip carried on the left edge restarts at this boundary.
  void RestartCarried(double yb) {
    // If the edge starts at yb, kLED has already added this vertex.
    if (m_cf->bot.y != yb) Add(m_cf->outp[kBelow], kLeft, m_cf->xb, yb);
    NewStrip(m_cf, m_cf->xb, yb);
  }
  // Nearest edges with a strip above, left of e0 and right of e1. The sweep
  // expects them; when absent the side additions are skipped.
  Edge* Left(Edge* e, double y, double* x) {
    for (Edge* d = e->prev; d; d = d->prev) {
      // dx is the change of x per unit of y: from bottom (2, 1) with dx 0.5, height 5 gives x = 2
      // + 0.5 * 4 = 4.
      if (d->outp[kAbove]) { *x = d->bot.x + d->dx * (y - d->bot.y); return d; }
    }
    Missing();
    return nullptr;
  }
  Edge* Right(Edge* e, double y, double* x) {
    for (Edge* d = e->next; d; d = d->next) {
      if (d->outp[kAbove]) { *x = d->bot.x + d->dx * (y - d->bot.y); return d; }
    }
    Missing();
    return nullptr;
  }
  void Missing() {
    // Logged once per clip, however many crossings lack a neighbour.
    if (!m_reported) debug::LogDebug("gpc", "Strip intersection without a neighbouring strip; side skipped.\n");
    m_reported = true;
  }

  Arena m_vertices;
  Arena m_strips;
  PolygonNode* m_first = nullptr;
  PolygonNode* m_last = nullptr;
  Edge* m_cf = nullptr;
  int m_cft = kNone;
  bool m_reported = false;
};

}  // namespace
}  // namespace gpc_detail

using namespace gpc_detail;

void gpc_tristrip_clip(gpc_op op, gpc_polygon* subject, gpc_polygon* clip, gpc_tristrip* result) {
  // `result` is output only: earlier contents are overwritten, not released. It is emptied first
  // so that the early return leaves a valid empty set.
  result->num_strips = 0;
  result->strip = nullptr;
  if (IsTrivialEmpty(op, subject, clip)) return;
  EdgeTables tables;
  tables.Build(op, subject, clip);
  StripOutput out;
  // Without a local minimum, as when all contours are flat or non-finite, there is nothing to
  // sweep and Result delivers zero strips.
  if (tables.lmt) Sweep(op, tables, out);
  out.Result(result);
}

void gpc_polygon_to_tristrip(gpc_polygon* polygon, gpc_tristrip* result) {
  gpc_polygon empty = {0, nullptr, nullptr};
  // For GPC_DIFF the clip flag starts at 1, so with no clip edges Combine yields the subject's own
  // flag. GPC_INT would count as trivially empty here.
  gpc_tristrip_clip(GPC_DIFF, polygon, &empty, result);
}

void gpc_free_tristrip(gpc_tristrip* t) {
  for (int s = 0; s < t->num_strips; ++s) std::free(t->strip[s].vertex);
  std::free(t->strip);
  // Resetting the fields makes a second call harmless and lets the structure be used again.
  t->num_strips = 0;
  t->strip = nullptr;
}
