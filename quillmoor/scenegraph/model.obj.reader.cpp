/*
 * Turns OBJ and MTL text into the mesh records and byte blob of a ModelData. ReadObj collects
 * positions, normals and texture coordinates in flat lists; ReadFace looks each corner up there
 * and passes whole triangles to the current material, whose parts store equal corners once.
 * ReadMtl fills the same material map, usually while ReadObj is still running, since an "mtllib"
 * statement calls the library loader. Serialize comes last and only reads what the others
 * gathered. ReadObj empties the material map first, so materials read before it are lost.
 */
#include "quillmoor/scenegraph/model.obj.reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/file/file.h"
#include "framework/core/string/parser.h"

namespace {

const char kChannel[] = "scenegraph";

// Model files written elsewhere use "\" between folders; here it is "/".
qm::string LocalName(qm::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// ReadFace uses this to keep infinities and NaN out of the vertex map and out of the part's
// bounds.
bool Finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Up to `count` numbers on the statement, `def` for missing ones.
void ReadNumbers(core::Parser& parser, float* out, int count, double def) {
  // Nothing is checked here. A bad position or normal still takes its place in the list, so the
  // indices after it count right, and ReadFace refuses it only when a face uses it.
  for (int i = 0; i < count; ++i) out[i] = static_cast<float>(parser.ReadNumber(def));
}

// Material numbers: one that is not finite as a float counts as missing, so
// no colour, shininess or opacity (nor the cache holding it) is ever NaN.
void ReadMaterialNumbers(core::Parser& parser, float* out, int count, double def) {
  ReadNumbers(parser, out, count, def);
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(out[i])) out[i] = static_cast<float>(def);
}

}  // namespace

// Compares the eight floats in turn; two vertices of which neither is less are one entry in the
// part's map. 0.0 and -0.0 count as equal. A NaN would break the order, because it differs from
// every number yet is less than none, so ReadFace lets only finite values through.
bool ModelObjReader::Vertex::operator<(const Vertex& o) const {
  for (int i = 0; i < 3; ++i)
    if (position[i] != o.position[i]) return position[i] < o.position[i];
  for (int i = 0; i < 3; ++i)
    if (normal[i] != o.normal[i]) return normal[i] < o.normal[i];
  for (int i = 0; i < 2; ++i)
    if (texcoord[i] != o.texcoord[i]) return texcoord[i] < o.texcoord[i];
  return false;
}

void ModelObjReader::Part::Add(const Vertex& v) {
  auto found = map.find(v);
  if (found == map.end()) {
    // The map's size before the insertion is the new vertex's place in the arrays: the first gets
    // 0, the 65,536th gets 65535. AddTriangle keeps the part within that limit, so the cast loses
    // nothing.
    uint16_t index = static_cast<uint16_t>(map.size());
    found = map.emplace(v, index).first;
    for (int i = 0; i < 3; ++i) {
      double p = v.position[i];
      // The bounds have no value until the first vertex sets them. The arrays must grow after this
      // loop: if they grew before it, the test would fail for the first vertex and min and max
      // would be read unset.
      if (positions.empty()) {
        min[i] = max[i] = p;
      } else {
        min[i] = std::min(min[i], p);
        max[i] = std::max(max[i], p);
      }
    }
    positions.insert(positions.end(), v.position, v.position + 3);
    normals.insert(normals.end(), v.normal, v.normal + 3);
    texcoords.insert(texcoords.end(), v.texcoord, v.texcoord + 2);
  }
  indices.push_back(found->second);
}

void ModelObjReader::Material::AddTriangle(const Vertex& a, const Vertex& b, const Vertex& c) {
  // A triangle never straddles two parts: when its new corners would pass
  // the 16-bit limit, the material goes on in a fresh part.
  if (parts.empty()) parts.emplace_back();
  // Only the newest part is searched and added to, so a vertex used on both sides of a split is
  // stored in each part.
  Part* part = &parts.back();
  size_t fresh = 0;
  const Vertex* corners[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    // A corner is new when neither the part nor an earlier corner of this triangle has it. With
    // 65,534 vertices stored, three new corners would make 65,537 and open a fresh part, while
    // three corners of which two are equal make 65,536 and still fit.
    bool seen = part->map.count(*corners[i]) != 0;
    for (int j = 0; j < i && !seen; ++j) seen = !(*corners[i] < *corners[j]) && !(*corners[j] < *corners[i]);
    if (!seen) ++fresh;
  }
  if (part->map.size() + fresh > kModelMeshVertexLimit) {
    parts.emplace_back();
    // Adding a part may move the others in memory, so the pointer is taken again.
    part = &parts.back();
  }
  part->Add(a);
  part->Add(b);
  part->Add(c);
}

ModelObjReader::ModelObjReader() {
  // The reader arrives as an argument instead of being captured, so the stored function holds no
  // pointer to a particular reader.
  m_library = [](ModelObjReader& reader, const qm::string& path) { reader.LoadMtl(path); };
}

void ModelObjReader::LogDropped(const char* message, const char* text, size_t at, const char* detail) {
  ++m_dropped;
  debug::LogError(kChannel, "%s", message);
  size_t line = 1 + static_cast<size_t>(std::count(text, text + at, '\n'));
  debug::LogInfo(kChannel, "face dropped at line %zu, offset %zu: %s\n", line, at, detail);
}

// Reads all the corners first, then resolves them all, and adds triangles only at the end, so a
// dropped face leaves nothing behind in the material. The checks return at the first problem, so
// each dropped face counts once.
bool ModelObjReader::ReadFace(core::Parser& parser, const char* text, size_t size) {
  size_t start = parser.Position();
  struct Reference {
    // A part of the reference that is not given stays 0 and so picks the list's default entry:
    // texture coordinate (0, 0) or normal (0, 0, 1).
    long long p = 0, t = 0, n = 0;
  };
  qm::vector<Reference> refs;
  bool outOfRange = false, notNumber = false;
  while (parser.IsNumber()) {
    size_t before = parser.Position();
    Reference r;
    bool big = false;
    r.p = parser.ReadInteger(0, &big);
    outOfRange |= big;
    if (parser.Position() == before) {  // a sign or point without digits
      notNumber = true;
      parser.SkipLine();
      break;
    }
    // Takes "p", "p/t", "p//n" and "p/t/n". In "7//3" the character after the first slash is
    // another slash, so t stays 0 and 3 is read as n.
    if (parser.Position() < size && text[parser.Position()] == '/') {
      parser.ReadCharacterOrWhiteSpace();
      if (parser.Position() < size && text[parser.Position()] != '/') {
        size_t at = parser.Position();
        r.t = parser.ReadInteger(0, &big);
        outOfRange |= big;
        if (parser.Position() == at) r.t = 0;
      }
      if (parser.Position() < size && text[parser.Position()] == '/') {
        parser.ReadCharacterOrWhiteSpace();
        r.n = parser.ReadInteger(0, &big);
        outOfRange |= big;
      }
    }
    refs.push_back(r);
    parser.SkipWhiteSpaceAndBackslash();
  }
  char detail[160];
  if (notNumber) {
    LogDropped("found a face with a vertex that is not a number!\n", text, start,
               "expected a vertex index, found a sign or point without digits");
    return false;
  }
  if (refs.size() < 3) {
    debug::LogError(kChannel, "found a face with less than 3 vertices!\n");
    ++m_dropped;
    return false;
  }
  if (outOfRange) {
    LogDropped("found a face with a vertex index out of range!\n", text, start,
               "expected an index that fits 32 bits, found a longer one");
    return false;
  }
  // Indices count from 1; a negative one counts back from the list's end;
  // 0 is each list's default entry.
  auto resolve = [](long long i, size_t entries, long long& out) {
    long long count = static_cast<long long>(entries);
    // After three "v" statements the list has 4 entries with the default one: -1 gives 3, the
    // newest, and -3 gives 1, while 4 and -5 are refused.
    out = i < 0 ? i + count : i;
    return out >= 0 && out < count;
  };
  qm::vector<Vertex> corners(refs.size());
  for (size_t k = 0; k < refs.size(); ++k) {
    long long p, t, n;
    const Reference& r = refs[k];
    // The sizes are those at this statement, so a face can use only entries given above it, and a
    // negative index counts back from here.
    size_t np = m_positions.size() / 3, nt = m_texcoords.size() / 2, nn = m_normals.size() / 3;
    if (!resolve(r.p, np, p) || !resolve(r.t, nt, t) || !resolve(r.n, nn, n)) {
      std::snprintf(detail, sizeof detail,
                    "corner %zu (%lld/%lld/%lld), expected below %zu/%zu/%zu", k + 1, r.p, r.t, r.n, np, nt,
                    nn);
      LogDropped("found a face with a vertex index out of range!\n", text, start, detail);
      return false;
    }
    Vertex& v = corners[k];
    std::memcpy(v.position, &m_positions[3 * p], sizeof v.position);
    std::memcpy(v.normal, &m_normals[3 * n], sizeof v.normal);
    std::memcpy(v.texcoord, &m_texcoords[2 * t], sizeof v.texcoord);
    if (!Finite(v.position, 3) || !Finite(v.normal, 3) || !Finite(v.texcoord, 2)) {
      std::snprintf(detail, sizeof detail, "corner %zu, expected finite numbers, found an infinity or NaN", k + 1);
      LogDropped("found a face with a vertex that is not a number!\n", text, start, detail);
      return false;
    }
  }
  // Cuts the polygon into a fan around its first corner: five corners give (0,1,2), (0,2,3) and
  // (0,3,4).
  for (size_t i = 1; i + 1 < corners.size(); ++i)
    m_current->AddTriangle(corners[0], corners[i], corners[i + 1]);
  return true;
}

void ModelObjReader::ReadObj(const char* text, size_t size, const qm::string& folder) {
  m_materials.clear();
  // Clearing the map leaves the old pointer dangling, so it is set anew at once. Faces before the
  // first "usemtl" go to this material.
  m_current = &m_materials["default"];
  // Entry 0 is the default, which lets the file's indices, counted from 1, be used without a
  // shift.
  m_positions.assign({0, 0, 0});
  m_normals.assign({0, 0, 1});
  m_texcoords.assign({0, 0});
  core::Parser parser(text, size);
  while (!parser.EndOfString()) {
    int keyword = parser.Select(6, "mtllib", "usemtl", "v", "vn", "vt", "f");
    switch (keyword) {
      case 0: {
        qm::string name = parser.ReadStringInLine();
        if (!name.empty()) m_library(*this, folder + LocalName(name));
        break;
      }
      case 1: {
        qm::string name = parser.ReadStringInLine();
        // Creates the material if no library has named it yet; a library read later fills in the
        // same entry. Returning to an earlier name adds to the faces it already has.
        m_current = &m_materials[name];
        debug::LogInfo(kChannel, "Switching to material: %s.\n", name.c_str());
        break;
      }
      case 2:
      case 3: {
        float v[3] = {0, 0, 0};
        ReadNumbers(parser, v, 3, 0.0);
        auto& list = keyword == 2 ? m_positions : m_normals;
        list.insert(list.end(), v, v + 3);
        break;
      }
      case 4: {
        float v[2] = {0, 0};
        ReadNumbers(parser, v, 2, 0.0);
        m_texcoords.push_back(v[0]);
        // Flips the vertical coordinate: 0.25 is stored as 0.75, and a missing one, read as 0, as
        // 1.
        m_texcoords.push_back(1.0f - v[1]);
        break;
      }
      case 5:
        ReadFace(parser, text, size);
        break;
      default:
        parser.SkipLine();
        break;
    }
  }
}

void ModelObjReader::LoadMtl(const qm::string& path) {
  core::File file;
  file.SetPath(path);
  if (!file.Exists()) return;
  // A library that is no regular file (a FIFO would block) leaves the default material.
  if (!file.OpenReadOnlyRegular()) return;
  const char* text = static_cast<const char*>(file.Map());
  debug::LogInfo(kChannel, "Loading materials from %s:\n", path.c_str());
  // Without a mapping the size is 0, so no text is read. ReadMtl parses the mapped bytes in place,
  // so they are unmapped only after it returns.
  ReadMtl(text, text ? static_cast<size_t>(file.GetFileSize()) : 0);
  file.Unmap();
  file.Close();
}

void ModelObjReader::ReadMtl(const char* text, size_t size) {
  // Statements before the first "newmtl" change the default material. It is created before the
  // count below is taken, so the log reports only names that were new.
  Material* current = &m_materials["default"];
  size_t before = m_materials.size();
  core::Parser parser(text, size);
  while (!parser.EndOfString()) {
    switch (parser.Select(9, "newmtl", "Ke", "Ka", "Kd", "Ks", "Ns", "d", "Tf", "map_Kd")) {
      case 0: {
        qm::string name = parser.ReadStringInLine();
        current = &m_materials[name];
        debug::LogInfo(kChannel, "Loading material %s.\n", name.c_str());
        break;
      }
      // Missing numbers become 0 here, not the material's initial values: "Kd 0.5" gives 0.5, 0,
      // 0. The fourth component is never read and stays 1.
      case 1: ReadMaterialNumbers(parser, current->emission, 3, 0.0); break;
      case 2: ReadMaterialNumbers(parser, current->ambient, 3, 0.0); break;
      case 3: ReadMaterialNumbers(parser, current->diffuse, 3, 0.0); break;
      case 4: ReadMaterialNumbers(parser, current->specular, 3, 0.0); break;
      case 5: ReadMaterialNumbers(parser, &current->shininess, 1, 0.0); break;
      case 6: ReadMaterialNumbers(parser, &current->opacity, 1, 1.0); break;
      case 7: {
        float f[3];
        ReadMaterialNumbers(parser, f, 3, 1.0);
        // The mean of the three filter values serves as opacity: 0.2, 0.4 and 0.6 give 0.4.
        // Summing as doubles keeps three large floats from overflowing. "d" sets the same field,
        // so the later statement wins.
        current->opacity = static_cast<float>((double(f[0]) + f[1] + f[2]) / 3.0);
        break;
      }
      case 8: current->texture = LocalName(parser.ReadStringInLine()); break;
      default: parser.SkipLine(); break;
    }
  }
  debug::LogInfo(kChannel, "Loaded %d materials.\n", static_cast<int>(m_materials.size() - before));
}

void ModelObjReader::Serialize(ModelData& model) {
  debug::LogInfo(kChannel, "Serializing model data..\n");
  model.blob = core::Buffer();
  model.meshes.clear();
  // These bytes fill the start of the blob, so no name or array gets offset 0, which means "none"
  // in a record.
  model.blob.append_text("model");
  for (auto& [name, material] : m_materials) {
    for (Part& part : material.parts) {
      if (part.positions.empty()) continue;
      ModelMeshRecord mesh;
      double centre[3], half[3];
      double largest = 0;
      for (int i = 0; i < 3; ++i) {
        // Bounds of 2 and 6 give centre 4 and half-extent 2; a vertex at 3 is stored as -0.5, and
        // the local matrix brings it back as -0.5 * 2 + 4 = 3.
        centre[i] = (part.min[i] + part.max[i]) / 2;
        half[i] = part.max[i] - centre[i];
        largest = std::max(largest, half[i]);
      }
      // A flat axis gets a half-extent far below the model's size instead of
      // zero: no division by zero, an invertible matrix, and a box as thin
      // as the model (its positions on that axis are stored as 0).
      for (double& h : half)
        if (!(h > 0)) h = largest > 0 ? largest * 1e-9 : 1;
      qm::vector<float> stored(part.positions.size());
      for (size_t k = 0; k < stored.size(); ++k)
        stored[k] = static_cast<float>((part.positions[k] - centre[k % 3]) / half[k % 3]);
      std::memcpy(mesh.emission, material.emission, sizeof mesh.emission);
      std::memcpy(mesh.ambient, material.ambient, sizeof mesh.ambient);
      std::memcpy(mesh.diffuse, material.diffuse, sizeof mesh.diffuse);
      std::memcpy(mesh.specular, material.specular, sizeof mesh.specular);
      mesh.shininess = material.shininess;
      mesh.opacity = material.opacity;
      mesh.texture = material.texture.empty() ? 0 : model.blob.append_text(material.texture);
      mesh.wrap = 1;
      mesh.vertex_count = static_cast<uint32_t>(part.map.size());
      mesh.index_count = static_cast<uint32_t>(part.indices.size());
      mesh.positions = model.blob.append(stored);
      mesh.normals = model.blob.append(part.normals);
      mesh.texcoords = model.blob.append(part.texcoords);
      mesh.indices = model.blob.append(part.indices);
      // A textured mesh gets white diffuse, so the material's own colour does not tint the
      // texture.
      if (!material.texture.empty()) std::fill(mesh.diffuse, mesh.diffuse + 4, 1.0f);
      double local[16] = {half[0], 0, 0, centre[0], 0, half[1], 0, centre[1],
                          0,       0, half[2], centre[2], 0, 0, 0, 1};
      std::memcpy(mesh.local, local, sizeof local);
      model.meshes.push_back(mesh);
    }
  }
  debug::LogInfo(kChannel, "Serializing done.\n");
}
