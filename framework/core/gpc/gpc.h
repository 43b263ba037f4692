#pragma once
// The polygon clipper: set operations on polygon sets with holes (a scanbeam
// sweep), and the same sweep delivering triangle strips. Arrays in these
// structures come from the C heap and are released with gpc_free_*.

struct gpc_vertex {
  double x;
  double y;
};

// One contour or one strip.
struct gpc_vertex_list {
  int num_vertices;
  gpc_vertex* vertex;
};

// Contours close implicitly (the last vertex connects to the first).
struct gpc_polygon {
  int num_contours;
  int* hole;  // one flag per contour, non-zero = hole
  gpc_vertex_list* contour;
};

struct gpc_tristrip {
  int num_strips;
  gpc_vertex_list* strip;  // vertices k, k+1, k+2 form a triangle
};

enum gpc_op {
  GPC_DIFF = 0,   // subject minus clip
  GPC_INT = 1,
  GPC_XOR = 2,
  GPC_UNION = 3,
};

// `result` may be one of the inputs: that input is released once read.
void gpc_polygon_clip(gpc_op op, gpc_polygon* subject, gpc_polygon* clip, gpc_polygon* result);
void gpc_tristrip_clip(gpc_op op, gpc_polygon* subject, gpc_polygon* clip, gpc_tristrip* result);
void gpc_polygon_to_tristrip(gpc_polygon* polygon, gpc_tristrip* result);
void gpc_add_contour(gpc_polygon* polygon, const gpc_vertex_list* contour, int hole);
void gpc_free_polygon(gpc_polygon* polygon);
void gpc_free_tristrip(gpc_tristrip* tristrip);

// The tolerance for bundling nearly coincident edges. It is per thread: a
// thread that never set its own uses the process-wide default.
double gpc_get_epsilon();
void gpc_set_epsilon(double epsilon);             // this thread only
void gpc_set_default_epsilon(double epsilon);     // every thread without its own
void gpc_clear_thread_epsilon();                  // back to the default
bool gpc_has_thread_epsilon();                    // this thread set its own
