// The shapelib adapter: the only file that includes <shapefil.h>.
#include "framework/core/shape/shapefile.h"

#include <shapefil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "framework/core/debug/log.h"
#include "framework/core/file/file.h"
#include "framework/core/file/file.mgr.h"

namespace core {
namespace {

const char* kSource = "shape";
// What a DBF header can hold when written.
const size_t kWrittenNameLength = 10;

// The header keeps both handles as void pointers so that it needs no shapelib types. These macros
// view the same storage as the real handle types, and since they are lvalues the open and create
// calls below assign straight through them.
#define m_shp (*reinterpret_cast<SHPHandle*>(&m_shp_handle))
#define m_dbf (*reinterpret_cast<DBFHandle*>(&m_dbf_handle))

// Shapelib's opener with close-on-exec added: a shapefile held open is no
// child's to inherit (the page worker's, a browser's). A template, so that
// it fits the hook whatever shapelib passes after the mode.
template <typename... Rest>
SAFile OpenCloseOnExec(const char* filename, const char* access, Rest...) {
  // The mode gains a trailing "e", so "rb+" becomes "rb+e", which the C library turns into the
  // close-on-exec flag.
  return reinterpret_cast<SAFile>(std::fopen(filename, (std::string(access) + "e").c_str()));
}

// Shapelib copies them into each handle; they are never written.
SAHooks* Hooks() {
  static SAHooks hooks = [] {
    SAHooks h;
    SASetupDefaultHooks(&h);
    // Just the opener is replaced. The default read, seek, write and close hooks stay, and they
    // work on the stdio stream this opener returns, so it must keep returning a FILE pointer.
    h.FOpen = OpenCloseOnExec;
    return h;
  }();
  return &hooks;
}

// Folds the plain, Z and M variants of a geometry into one kind. Null shapes and types not listed
// give kShapeNone, which is how Read rejects a null record in a polygon file.
int KindOf(int shp_type) {
  switch (shp_type) {
    case SHPT_POINT: case SHPT_MULTIPOINT: case SHPT_POINTZ: case SHPT_MULTIPOINTZ:
    case SHPT_POINTM: case SHPT_MULTIPOINTM:
      return kShapePoints;
    case SHPT_ARC: case SHPT_ARCZ: case SHPT_ARCM:
      return kShapeLines;
    case SHPT_POLYGON: case SHPT_POLYGONZ: case SHPT_POLYGONM:
      return kShapePolygons;
    default:
      return kShapeNone;
  }
}

// Not the exact inverse of KindOf: points become a multipoint type, so one record can hold a whole
// group of points.
int TypeOf(int kind) {
  switch (kind) {
    case kShapePoints: return SHPT_MULTIPOINT;
    case kShapeLines: return SHPT_ARC;
    case kShapePolygons: return SHPT_POLYGON;
    default: return SHPT_NULL;
  }
}

// Equal when the first ten bytes agree, case included: "population_2010" and "population_2020" are
// both cut to "population" and count as one column.
bool SameWrittenName(const std::string& a, const std::string& b) {
  return a.compare(0, kWrittenNameLength, b, 0, kWrittenNameLength) == 0 &&
         std::min(a.size(), kWrittenNameLength) == std::min(b.size(), kWrittenNameLength);
}

// shapelib opens its three files by path: a shapefile found inside a zip
// search path is opened from copies of its parts, taken out of the archive
// into a folder of their own. Returns the copied .shp's path, or "" (nothing
// left behind) when a part is missing or cannot be copied.
std::string CopyPartsOutOfZip(const std::string& shp, std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(FileMgr::GetTempFolder(), error);
  std::string pattern = FileMgr::CombinePaths(FileMgr::GetTempFolder(), "quillmoor_shape_XXXXXX");
  // mkdtemp replaces the X's in place and creates the folder. The caller's folder is set only
  // after that succeeds, so an empty folder means there is nothing to remove.
  if (!mkdtemp(&pattern[0])) return std::string();
  folder = pattern;
  std::string copy;
  const std::string stem = shp.substr(0, shp.rfind('.'));
  // The .shp must come first: while copy is empty the path is used as it was found, and its result
  // is what gets returned. For "roads.shp" the later passes look for "roads.shx" and "roads.dbf".
  for (const char* ext : {".shp", ".shx", ".dbf"}) {
    File part;
    part.SetPath(copy.empty() ? shp : stem + ext);
    part.GetAbsolutePath();
    // A part that is found outside an archive counts as missing, so copied parts are not mixed
    // with loose ones.
    const std::string out = part.IsZipEntry() ? std::string(part.Unzip(folder)) : std::string();
    if (out.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
      folder.clear();
      return std::string();
    }
    if (copy.empty()) copy = out;
  }
  return copy;
}

}  // namespace

// Closes the current file first, so a failed open leaves the object closed rather than on its old
// file. On success the caller must expect record and column numbers to refer to the new file.
bool ShapeFile::Open(const std::string& name, bool readOnly) {
  Close();
  // Found like every other file: the bundle folder, then the search paths.
  const std::string shp = FileMgr::InsertExt(name, "shp", false);
  File found;
  found.SetPath(shp);
  std::string path = found.GetAbsolutePath();
  std::string folder;
  if (found.IsZipEntry()) {
    found.Close();
    // Writes would go to the temporary copies, which are deleted below, and would be lost.
    if (!readOnly) {
      debug::LogError(kSource, "Shape file %s lies in a zip archive and cannot be written\n", shp.c_str());
      return false;
    }
    path = CopyPartsOutOfZip(shp, folder);
    if (path.empty()) {
      debug::LogError(kSource, "Shape file %s: its parts could not be taken out of the zip archive\n", shp.c_str());
      return false;
    }
  }
  const bool opened = OpenFound(path, readOnly);
  // Open files stay readable once their names are gone.
  if (!folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  return opened;
}

// Expects a closed object. Failures after the .shp is open go through Close, which releases
// whichever handles exist and resets the fields.
bool ShapeFile::OpenFound(const std::string& path, bool readOnly) {
  if (FileMgr::Find(path) != 1) {
    debug::LogWarning(kSource, "Shape file does not exist: %s\n", path.c_str());
    return false;
  }
  const char* mode = readOnly ? "rb" : "rb+";
  m_shp = SHPOpenLL(path.c_str(), mode, Hooks());
  if (!m_shp) {
    debug::LogError(kSource, "Failed to open shape file: %s\n", path.c_str());
    return false;
  }
  // The .shp path is right here too: shapelib replaces the extension with .dbf itself.
  m_dbf = DBFOpenLL(path.c_str(), mode, Hooks());
  if (!m_dbf) {
    debug::LogError(kSource, "Failed to open dbf for shape file: %s\n", path.c_str());
    Close();
    return false;
  }
  int entities = 0, type = 0;
  SHPGetInfo(m_shp, &entities, &type, nullptr, nullptr);
  m_kind = KindOf(type);
  m_type = type;
  m_count = entities > 0 ? static_cast<unsigned>(entities) : 0;
  // Shape i is described by table row i, and Read uses one index for both, so files whose counts
  // differ are refused.
  if (DBFGetRecordCount(m_dbf) != entities) {
    debug::LogError(kSource, "Count mismatch with dbf in shape file: %s\n!", path.c_str());
    Close();
    return false;
  }
  const int fields = DBFGetFieldCount(m_dbf);
  for (int i = 0; i < fields; ++i) {
    char field[XBASE_FLDNAME_LEN_READ + 1] = {};
    DBFGetFieldInfo(m_dbf, i, field, nullptr, nullptr);
    // Pushed in field order, so a position in m_columns is also the dbf field number. ReadData,
    // Read and Write rely on that.
    m_columns.push_back(field);
  }
  m_writable = !readOnly;
  return true;
}

// The kind is checked before Close, so a bad kind leaves the currently open file untouched.
// Columns have to be added after this and before the first Write that adds a shape.
bool ShapeFile::Create(const std::string& path, int kind) {
  if (kind < kShapePoints || kind > kShapePolygons) {
    debug::LogError(kSource, "Bad type specified when creating %s!\n", path.c_str());
    return false;
  }
  Close();
  m_shp = SHPCreateLL(path.c_str(), TypeOf(kind), Hooks());
  if (!m_shp) {
    debug::LogError(kSource, "Failed to create shape file: %s\n", path.c_str());
    return false;
  }
  m_dbf = DBFCreateLL(path.c_str(), "LDID/87", Hooks());  // DBFCreate's code page
  if (!m_dbf) {
    debug::LogError(kSource, "Failed to create dbf for shape file: %s\n", path.c_str());
    Close();
    std::remove(path.c_str());
    return false;
  }
  m_kind = kind;
  m_type = TypeOf(kind);
  m_writable = true;
  m_count = 0;
  return true;
}

int ShapeFile::AddColumn(const std::string& name) {
  if (!m_dbf || !m_writable) {
    debug::LogError(kSource, "Cannot add column '%s' to the shape file. File is read only!\n", name.c_str());
    return -1;
  }
  if (m_count > 0) {
    debug::LogWarning(kSource, "Cannot add column '%s' to the shape file because the file already contains shapes.\n",
                      name.c_str());
    return -1;
  }
  // Compared on what the header keeps, so a long name maps to its column.
  for (size_t i = 0; i < m_columns.size(); ++i) {
    if (SameWrittenName(m_columns[i], name)) return static_cast<int>(i);
  }
  // Cut here as well, so m_columns holds the name the table will have: "population_total" is
  // stored as "population".
  const std::string written = name.substr(0, kWrittenNameLength);
  const int index = DBFAddField(m_dbf, written.c_str(), FTString, 254, 0);
  if (index < 0) return -1;
  m_columns.push_back(written);
  return index;
}

std::string ShapeFile::Column(unsigned i) const { return i < m_columns.size() ? m_columns[i] : ""; }

// Compares whole names, unlike AddColumn and Write, so a column added under a long name is found
// by its ten-byte form.
int ShapeFile::ColumnIndex(const std::string& name) const {
  for (size_t i = 0; i < m_columns.size(); ++i) {
    if (m_columns[i] == name) return static_cast<int>(i);
  }
  return -1;
}

std::string ShapeFile::ReadData(unsigned record, unsigned column) {
  if (!m_dbf) return "";
  if (record >= m_count) {
    debug::LogWarning(kSource, "Cannot read shape from file! Invalid index: %u!\n", record);
    return "";
  }
  if (column >= m_columns.size()) return "";
  // The handle owns the buffer: copy at once.
  const char* text = DBFReadStringAttribute(m_dbf, static_cast<int>(record), static_cast<int>(column));
  return text ? text : "";
}

// Gathers a run of records into one Shape, with one group and one data row per record that could
// be read. Points and rings of all these records share the same vectors, and the indices in rings
// and groups point into them.
Shape ShapeFile::Read(unsigned first, unsigned count) {
  Shape shape(kShapeNone);
  if (!m_shp) return shape;
  if (first >= m_count) {
    debug::LogWarning(kSource, "Cannot read shape from file! Invalid index: %u!\n", first);
    return shape;
  }
  shape.Reset(m_kind);
  // Subtracting keeps the test free of overflow: with 10 records, first 4 and the largest unsigned
  // count, 6 records are read.
  if (count > m_count - first) count = m_count - first;
  for (unsigned i = first; i < first + count; ++i) {
    SHPObject* obj = SHPReadObject(m_shp, static_cast<int>(i));
    if (!obj) {
      debug::LogError(kSource, "Failed to read shape #%u!\n", i);
      // A skipped record leaves no group, so group numbers can fall behind record numbers: if
      // record 1 of 0 to 2 fails, groups 0 and 1 hold records 0 and 2.
      continue;
    }
    if (KindOf(obj->nSHPType) != m_kind) {
      debug::LogError(kSource, "Shape #%u has a bad type!\n", i);
      SHPDestroyObject(obj);
      continue;
    }
    const int nv = obj->nVertices > 0 ? obj->nVertices : 0;
    int parts = obj->nParts > 0 ? obj->nParts : 0;
    // Point records normally carry no parts, so a missing part list marks only lines and polygons
    // as empty. Empty records still get a group and their attributes.
    if (nv == 0 || (parts == 0 && m_kind != kShapePoints)) {
      debug::LogWarning(kSource, "Shape #%u is empty.\n", i);
    }
    // Part starts must rise within the vertices; otherwise read it as one.
    bool parts_ok = parts > 0 && obj->panPartStart;
    for (int p = 0; parts_ok && p < parts; ++p) {
      const int start = obj->panPartStart[p];
      const int prev = p ? obj->panPartStart[p - 1] : 0;
      // Equal starts pass and give an empty ring: starts 0, 5, 5 with 9 vertices make the ranges
      // 0-5, 5-5 and 5-9.
      if (start < prev || start > nv || (p == 0 && start != 0)) parts_ok = false;
    }
    if (!parts_ok) parts = 1;

    Shape::Group group;
    group.first = static_cast<unsigned>(shape.rings.size());
    // The box of a record without vertices is left out so that it cannot stretch the bounds.
    if (nv > 0) {
      shape.bounds.Include(Vector2<double>(obj->dfXMin, obj->dfYMin));
      shape.bounds.Include(Vector2<double>(obj->dfXMax, obj->dfYMax));
    }
    for (int p = 0; p < parts; ++p) {
      const int start = parts_ok ? obj->panPartStart[p] : 0;
      const int end = parts_ok && p + 1 < parts ? obj->panPartStart[p + 1] : nv;
      Shape::Ring ring;
      ring.first = static_cast<unsigned>(shape.points.size());
      for (int v = start; v < end; ++v) shape.points.emplace_back(obj->padfX[v], obj->padfY[v]);
      ring.end = static_cast<unsigned>(shape.points.size());
      ring.hole = false;
      if (m_kind == kShapePolygons && ring.end > ring.first) {
        // A copy, not a reference: the push_back below may reallocate the points.
        const Vector2<double> head = shape.points[ring.first];
        if (head != shape.points[ring.end - 1]) {
          debug::LogWarning(kSource, "Unclosed polygon detected in shape #%u, ring #%u.\n", i, static_cast<unsigned>(p));
          shape.points.push_back(head);
          ring.end++;
        }
        // Counter-clockwise rings are holes in a shapefile. The square (0,0), (1,0), (1,1), (0,1)
        // has positive area and becomes a hole; a ring of zero area does too.
        ring.hole = compute_polygon_area(&shape.points[ring.first], ring.end - ring.first) >= 0;
      }
      shape.rings.push_back(ring);
    }
    SHPDestroyObject(obj);
    group.end = static_cast<unsigned>(shape.rings.size());
    // Taken before the push, so the data row equals the group's index; Write pairs them the same
    // way.
    const unsigned row = static_cast<unsigned>(shape.groups.size());
    shape.groups.push_back(group);
    for (size_t c = 0; c < m_columns.size(); ++c) {
      const char* text = DBFReadStringAttribute(m_dbf, static_cast<int>(i), static_cast<int>(c));
      shape.data.Set(text ? text : "", m_columns[c], row);
    }
  }
  return shape;
}

// Replaces records from `first` on when that record exists, and otherwise appends, for instance
// with -1. Not all-or-nothing: when a record fails, the groups before it are already written.
bool ShapeFile::Write(const Shape& shape, int first) {
  if (!m_shp || !m_dbf) return false;
  if (!m_writable) {
    debug::LogError(kSource, "Cannot write shape to file! File is read only!\n");
    return false;
  }
  if (shape.kind != m_kind) {
    debug::LogWarning(kSource, "Cannot write shape to file! Wrong type!\n");
    return false;
  }
  struct Mapped {
    std::string name;
    int field;
  };
  std::vector<Mapped> mapped;
  for (unsigned c = 0; c < shape.data.ColumnCount(); ++c) {
    const std::string name = shape.data.GetColumnName(c);
    int field = -1;
    for (size_t i = 0; i < m_columns.size() && field < 0; ++i) {
      if (SameWrittenName(m_columns[i], name)) field = static_cast<int>(i);
    }
    if (field < 0) {
      debug::LogWarning(kSource,
                        "Failed to find column '%s' when writing to shape file. Data for that column will be lost.\n",
                        name.c_str());
      continue;
    }
    mapped.push_back({name, field});
  }

  // With 5 records, first 3 and 4 groups, records 3 and 4 are replaced; record then reaches 5,
  // appending turns on, and the last two become records 5 and 6.
  bool appending = !(first >= 0 && static_cast<unsigned>(first) < m_count);
  int record = appending ? static_cast<int>(m_count) : first;
  for (size_t g = 0; g < shape.groups.size(); ++g) {
    const Shape::Group& group = shape.groups[g];
    std::vector<int> starts;
    std::vector<double> xs, ys;
    for (unsigned r = group.first; r < group.end && r < shape.rings.size(); ++r) {
      const Shape::Ring& ring = shape.rings[r];
      // A ring whose indices do not fit the points is dropped instead of being read out of range.
      if (ring.end > shape.points.size() || ring.end < ring.first) continue;
      starts.push_back(static_cast<int>(xs.size()));
      std::vector<Vector2<double>> pts(shape.points.begin() + ring.first, shape.points.begin() + ring.end);
      if (m_kind == kShapePolygons && !pts.empty()) {
        const double area = compute_polygon_area(pts.data(), pts.size());
        // Outer rings clockwise, holes counter-clockwise.
        if ((ring.hole && area < 0) || (!ring.hole && area > 0)) std::reverse(pts.begin(), pts.end());
        if (pts.front() != pts.back()) pts.push_back(pts.front());
      }
      for (const Vector2<double>& p : pts) {
        xs.push_back(p.x);
        ys.push_back(p.y);
      }
    }
    // Uses the file's own type, so a Z file keeps getting Z records, with zero heights because
    // none are passed. Shapelib copies the arrays.
    SHPObject* obj = SHPCreateObject(m_type, -1, static_cast<int>(starts.size()), starts.data(), nullptr,
                                     static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr, nullptr);
    const int written = SHPWriteObject(m_shp, appending ? -1 : record, obj);
    SHPDestroyObject(obj);
    if (written < 0) return false;
    for (const Mapped& m : mapped) {
      // Uses the record number shapelib returned, so the attributes land beside their geometry for
      // replaced and appended records alike.
      DBFWriteStringAttribute(m_dbf, written, m.field, shape.data.Get(m.name, static_cast<unsigned>(g)).c_str());
    }
    if (appending) {
      ++m_count;
    } else if (static_cast<unsigned>(++record) >= m_count) {
      appending = true;
    }
  }
  return true;
}

// Can be called repeatedly, and with just one handle open, as happens when Open or Create fails
// halfway. Shapelib completes the headers of a written file here, so the file is not finished
// before this call.
void ShapeFile::Close() {
  if (m_shp) SHPClose(m_shp);
  if (m_dbf) DBFClose(m_dbf);
  m_shp = nullptr;
  m_dbf = nullptr;
  m_count = 0;
  m_kind = kShapeNone;
  m_type = 0;
  m_columns.clear();
  m_writable = false;
}

}  // namespace core
