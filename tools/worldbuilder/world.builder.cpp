/*
 * Builds the bundle folder from a manifest of source files, unless the key lines saved by the last
 * build still match. BuildWorld reads the manifest into inputs and derives a key from them, the
 * options, the builder's own binary, the zone table and the credits. If the key differs from the
 * saved one, Build fills a temporary folder: first the pack of tiles and layers, then the
 * archives, configuration, images, log and credits. The new manifest comes last because it hashes
 * the files already there, and the folder is then renamed into place.
 */
#include "tools/worldbuilder/world.builder.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "framework/core/core.h"
#include "framework/core/file/zip.writer.h"
#include "framework/core/shape/shapefile.h"
#include "tools/worldbuilder/atmosphere.image.h"
#include "tools/worldbuilder/overlay.images.h"
#include "tools/worldbuilder/ui.images.h"
#include "tools/worldbuilder/pack.output.h"
#include "tools/worldbuilder/source.file.h"
#include "tools/worldbuilder/tile.maker.h"
#include "tools/worldbuilder/web.images.h"
#include "tools/worldbuilder/world.layers.h"
#include "tools/worldbuilder/world.maps.h"

namespace fs = std::filesystem;

namespace world {

namespace {

// One wanted line of the sources manifest. The sha256 is the manifest's own text; it feeds both
// the key and the coverage timestamp.
struct Input {
  std::string package, version, path, sha256;
  std::string file;  // in the cache folder
};

// Passing an earlier result as h continues that hash, so several buffers hash as if they were one.
// Build chains its inputs this way, which makes their order count.
uint64_t Fnv1a(const void* data, size_t n, uint64_t h = 1469598103934665603ull) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Sixteen zero-padded digits and the terminator fill the 17 bytes exactly.
std::string Hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// Returns false so that a caller can report and fail in one statement.
bool Fail(const std::string& message) {
  std::fprintf(stderr, "world: %s\n", message.c_str());
  return false;
}

// The manifest's lines of the wanted sets, with their cached files.
bool ReadManifest(const BuildOptions& o, std::vector<Input>& inputs) {
  std::ifstream in(o.manifest);
  if (!in) return Fail(o.manifest + ": cannot be read");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string set;
    Input i;
    // A blank line yields no first word and is skipped like a comment line.
    if (!(fields >> set) || set[0] == '#') continue;
    // Checked before the set is filtered, so a malformed line stops the build even when its set is
    // not wanted.
    if (!(fields >> i.package >> i.version >> i.path >> i.sha256) || i.sha256.size() != 64)
      return Fail(o.manifest + ": bad line \"" + line + "\" (expected: set package version path sha256)");
    if (set != "default" && !(set == "full" && o.full)) continue;
    // A source package's files lie in a folder named without ":source".
    std::string folder = i.package.substr(0, i.package.find(':'));
    // Only the last part of the path is kept: "a/b/c.tif" of package "foo:source" becomes
    // "<sources>/foo/c.tif". File names must therefore be unique within a package's folder.
    i.file = o.sources + "/" + folder + "/" + fs::path(i.path).filename().string();
    inputs.push_back(i);
  }
  return true;
}

// Matches on the file name alone, whatever the package, and the first match wins. The pointer
// leads into the vector, so it holds only while the vector is unchanged; it is null when nothing
// matches.
const Input* FindInput(const std::vector<Input>& inputs, const std::string& name) {
  for (const Input& i : inputs)
    if (fs::path(i.path).filename() == name) return &i;
  return nullptr;
}

std::string ZoneTablePath(const BuildOptions& o) {
  return (fs::path(o.manifest).parent_path() / "data" / "zone1970.tab").string();
}

bool ReadText(const std::string& path, std::string& text);

// What decides the output: the builder itself, the options and the inputs.
bool MakeKey(const BuildOptions& o, const std::vector<Input>& inputs, std::vector<std::string>& key) {
  // The running program's own bytes are hashed, so a change to its code or to data linked into it,
  // such as the page style sheet, makes the bundle out of date.
  std::vector<unsigned char> self;
  std::string error;
  if (!ReadSourceFile("/proc/self/exe", self, error)) return Fail(error);
  key.push_back("key builder " + Hex(Fnv1a(self.data(), self.size())));
  key.push_back("key options full=" + std::to_string(o.full) + " jpeg_quality=" + std::to_string(o.jpeg_quality));
  for (const Input& i : inputs) {
    // Size and modification time stand in for the content here, which spares reading large
    // sources. A file that is merely touched therefore causes a rebuild, though the coverage
    // timestamp stays the same.
    struct stat st;
    if (stat(i.file.c_str(), &st) != 0)
      return Fail(i.file + " (" + i.path + " from " + i.package + ") is missing; run bash scripts/fetch-sources.sh" +
                  (o.full ? " --full" : ""));
    key.push_back("key input " + i.package + " " + i.version + " " + i.path + " " + i.sha256 + " " +
                  std::to_string(st.st_size) + " " + std::to_string(static_cast<long long>(st.st_mtime)));
  }
  // The committed time-zone table lies beside the manifest.
  std::string zones;
  // The zone table has no line among the inputs, so its content goes into the key by itself.
  if (!ReadText(ZoneTablePath(o), zones)) return false;
  key.push_back("key zones " + Hex(Fnv1a(zones.data(), zones.size())));
  std::ifstream credits(o.credits, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(credits)), std::istreambuf_iterator<char>());
  // Reading through buffer iterators does not set the stream's end flag, so this test catches a
  // file that could not be opened, not the normal end of the text.
  if (!credits) return Fail(o.credits + ": cannot be read");
  key.push_back("key credits " + Hex(Fnv1a(text.data(), text.size())));
  return true;
}

// Compares the key lines in order and ignores the output lines. A missing manifest gives an empty
// list, which cannot equal the key because that holds at least the builder's line.
bool UpToDate(const std::string& manifest, const std::vector<std::string>& key) {
  std::ifstream in(manifest);
  std::vector<std::string> old;
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, 4, "key ") == 0) old.push_back(line);
  return old == key;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Closed before the test, so that an error while flushing the last bytes is reported too.
  out.close();
  return out ? true : Fail(path + ": cannot be written");
}

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  text.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return in.good() || in.eof() ? true : Fail(path + ": cannot be read");
}

// The coverage shapefile, one global polygon per map in map order, packed
// into the starter cache archive where the tile server unpacks it.
bool WriteStarterCache(const std::string& folder, const std::vector<MapPlan>& maps, uint64_t timestamp) {
  // The scratch folder lies inside the output folder and must be gone before WriteManifest lists
  // the files there.
  const std::string scratch = folder + "/clientmap.tmp";
  fs::create_directories(scratch);
  {
    core::ShapeFile file;
    if (!file.Create(scratch + "/clientmap.shp", core::kShapePolygons)) return Fail("cannot create the clientmap");
    for (const char* column : {"map_name", "res", "timestamp"})
      if (file.AddColumn(column) < 0) return Fail(std::string("clientmap: cannot add column ") + column);
    core::Shape shape(core::kShapePolygons);
    for (size_t m = 0; m < maps.size(); ++m) {
      // Each map adds five points, the last repeating the first to close the ring, so map 1 spans
      // points 5 to 10, end excluded. Ring, group and column row all carry the map's index m.
      unsigned first = unsigned(shape.points.size());
      for (auto p : {Vector2<double>(-180, -90), Vector2<double>(-180, 90), Vector2<double>(180, 90),
                     Vector2<double>(180, -90), Vector2<double>(-180, -90)})
        shape.points.push_back(p);
      shape.rings.push_back({first, unsigned(shape.points.size()), false});
      shape.groups.push_back({unsigned(shape.rings.size() - 1), unsigned(shape.rings.size())});
      shape.data.Set(maps[m].name, "map_name", unsigned(m));
      shape.data.Set(maps[m].res, "res", unsigned(m));
      shape.data.Set(std::to_string(timestamp), "timestamp", unsigned(m));
    }
    if (!file.Write(shape, 0)) return Fail("cannot write the clientmap");
  }
  // An entry whose name ends in a slash and has no bytes stands for the folder itself.
  zip::Entries entries{{"clientmap/", ""}};
  for (const char* ext : {"shp", "shx", "dbf"}) {
    std::string bytes;
    if (!ReadText(scratch + "/clientmap." + ext, bytes)) return false;
    entries.push_back({std::string("clientmap/clientmap.") + ext, bytes});
  }
  fs::remove_all(scratch);
  fs::create_directories(folder + "/data");
  return zip::WriteArchive(folder + "/data/starter_cache.zip", entries) ||
         Fail("cannot write data/starter_cache.zip");
}

std::string ConfigText(const std::vector<MapPlan>& maps, const BuildOptions& o) {
  // The adjacent literals join into one string at compile time, across the comments between them;
  // only the quality and the map lines are added at run time.
  std::string text =
      "; The sample world's configuration, written by the world builder.\n"
      "[quillmoor]\n"
      "local_packs = $(BUNDLE_PATH)/packs\n"
      "imagery_format = jpeg\n"
      "local_composite = false\n"
      "network_disable = true\n"
      // The default (full) renderer: halo, fog and a sun-lit sky.
      "render_mode = 1\n"
      "atmo_scattering = true\n"
      // The folder the first-run archive makes in the application's home.
      "app_data_root = $(HOME)/Documents/Kestrova/Quillmoor iPhone Basic\n"
      "jpeg_quality = " + std::to_string(o.jpeg_quality) + "\n";
  // One map per stack, day imagery (slot 0) before terrain (slot 3): the
  // shell then interns them as stacks 1 and 2, the ids terrain nodes load.
  for (const MapPlan& m : maps) text += "iphone.stack" + std::to_string(m.slot) + " = " + m.name + "\n";
  return text;
}

// Every file below the folder, relative, sorted.
std::vector<std::string> ListOutputs(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), folder).string());
  // Directory iteration has no fixed order; sorting keeps the manifest the same from one build to
  // the next.
  std::sort(files.begin(), files.end());
  return files;
}

// The files are listed before world.manifest is written, so the manifest holds no hash of itself.
bool WriteManifest(const std::string& folder, const std::vector<std::string>& key) {
  std::string text = "# The sample world: what it was built from (key) and the sha256 of each output.\n";
  for (const std::string& k : key) text += k + "\n";
  std::vector<std::string> files = ListOutputs(folder);
  // Changing into the folder first keeps the printed names relative, so they still hold after the
  // temporary folder is renamed.
  std::string command = "cd '" + folder + "' && sha256sum";
  for (const std::string& f : files) command += " '" + f + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return Fail("cannot run sha256sum");
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) text += std::string("output ") + line;
  // The exit status is nonzero when the cd fails or sha256sum cannot read one of the files.
  if (pclose(pipe) != 0) return Fail("sha256sum failed over " + folder);
  return WriteText(folder + "/world.manifest", text);
}

bool Build(const BuildOptions& o, const std::vector<Input>& inputs, const std::vector<std::string>& key,
           const std::string& folder) {
  std::vector<MapPlan> maps = PlanMaps(o.full);
  // The coverage timestamp follows the inputs' content (never the clock or
  // the files' dates): a new source gives a new timestamp.
  uint64_t timestamp = 0xcbf29ce484222325ull;
  for (const Input& i : inputs) {
    // The newline ends each input's text, so the end of one cannot run into the start of the next.
    const std::string id = i.package + " " + i.version + " " + i.path + " " + i.sha256 + "\n";
    timestamp = Fnv1a(id.data(), id.size(), timestamp);
  }
  timestamp &= 0x7FFFFFFFFFFFFFFFull;  // the server reads it as a signed 64-bit value

  TileSets tiles;
  for (const MapPlan& m : maps) {
    const Input* input = FindInput(inputs, m.source);
    if (!input) return Fail("the manifest names no " + m.source);
    if (!MakeMapTiles(m, input->file, tiles[m.name])) return false;
  }
  const Input* countries = FindInput(inputs, "naturalearth_lowres.shp");
  const Input* cities = FindInput(inputs, "naturalearth_cities.shp");
  if (!countries || !cities) return Fail("the manifest names no naturalearth_lowres.shp or naturalearth_cities.shp");
  std::vector<WorldLayer> layers;
  // The output folder also serves as scratch space for the place icon's bitmap, which is deleted
  // again once read.
  if (!MakeWorldLayers(countries->file, cities->file, ZoneTablePath(o), folder, layers)) return false;
  fs::create_directories(folder + "/packs");
  if (!WritePack(folder + "/packs/world.qmp", maps, tiles, layers)) return false;
  if (!WriteStarterCache(folder, maps, timestamp)) return false;
  if (!WriteText(folder + "/config.ini", ConfigText(maps, o))) return false;
  if (!WriteAtmosphereImage(folder)) return false;
  if (!WriteOverlayImages(folder)) return false;
  // A real receiver's log (a boat on the IJsselmeer): the application's
  // location replay when no other log is named.
  const Input* receiver = FindInput(inputs, "bundg_zeus_9.log");
  if (!receiver) return Fail("the manifest names no bundg_zeus_9.log");
  std::string log;
  fs::create_directories(folder + "/nmea");
  if (!ReadText(receiver->file, log) || !WriteText(folder + "/nmea/bundg_zeus_9.log", log)) return false;
  if (!WriteWebViewFiles(folder)) return Fail("cannot write the web view's images and style sheet");
  std::string credits;
  if (!ReadText(o.credits, credits) || !WriteText(folder + "/CREDITS", credits)) return false;
  if (!WriteUiImages(folder, credits, {QM_ABOUT_FONT_REGULAR, QM_ABOUT_FONT_BOLD}, core::kVersion)) return false;
  // This folder must stay in step with app_data_root in ConfigText, which names the same one below
  // the home's Documents.
  zip::Entries first_run{{"Kestrova/Quillmoor iPhone Basic/", ""}, {"CREDITS", credits}};
  if (!zip::WriteArchive(folder + "/init_app_data.zip", first_run)) return Fail("cannot write init_app_data.zip");
  // Has to be the last step: a file written after it would have no hash in the manifest.
  return WriteManifest(folder, key);
}

}  // namespace

int BuildWorld(const BuildOptions& o) {
  std::vector<Input> inputs;
  std::vector<std::string> key;
  if (!ReadManifest(o, inputs) || !MakeKey(o, inputs, key)) return 1;
  if (UpToDate(o.out + "/world.manifest", key)) {
    std::fprintf(stderr, "world: %s is up to date; nothing to do\n", o.out.c_str());
    return 0;
  }
  // Built beside the bundle folder, which it replaces only when complete.
  const std::string temporary = o.out + ".tmp";
  std::error_code ec;
  // Clears what an interrupted build left behind, so that stale files are not listed among the new
  // outputs.
  fs::remove_all(temporary, ec);
  fs::create_directories(temporary, ec);
  // Fail returns false, which as an int would be 0, meaning success; the comma drops it and
  // returns 1.
  if (ec) return Fail(temporary + ": " + ec.message()), 1;
  if (!Build(o, inputs, key, temporary)) {
    fs::remove_all(temporary, ec);
    return 1;
  }
  const std::string old = o.out + ".old";
  fs::remove_all(old, ec);
  // A folder cannot be renamed over one that has files in it, so the previous bundle first moves
  // aside. If the second rename fails, that bundle remains under ".old" and the new one under
  // ".tmp".
  if (fs::exists(o.out)) fs::rename(o.out, old, ec);
  if (!ec) fs::rename(temporary, o.out, ec);
  if (ec) return Fail(o.out + ": " + ec.message()), 1;
  fs::remove_all(old, ec);
  std::fprintf(stderr, "world: built %s\n", o.out.c_str());
  return 0;
}

}  // namespace world
