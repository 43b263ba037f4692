/*
 * Prints a line-by-line report on a world bundle and writes two pictures from it. The
 * configuration is read first, because the pack folder and the stack settings come from the
 * globals it fills. The coverage map is then loaded from an archive unpacked into a scratch
 * folder, which is deleted before the packs are opened. The walk over the packs counts tiles and
 * keeps the first root imagery tile and the first root terrain tile it meets, and these become the
 * BMP files at the end. After the configuration, a part that fails adds a line or clears the
 * result but does not stop the later parts.
 */
#include "quillmoor/base/misc/world.report.h"

#include <stdlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "framework/core/file/file.mgr.h"
#include "framework/core/global.h"
#include "framework/core/string/string.util.h"
#include "framework/image/image.h"
#include "interfaces/resource.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/imagery/eif.h"
#include "quillmoor/base/imagery/terrain.image.h"
#include "quillmoor/base/pack/pack.mgr.h"

namespace {

typedef void (*LineFn)(const char*, void*);

// Formats like printf and hands the text to the callback with its user pointer. Lines are cut at
// 1023 characters. The text sits in a stack buffer, so a callback that wants to keep it must copy
// it before returning.
struct Reporter {
  LineFn each;
  void* user;
  void operator()(const char* format, ...) const __attribute__((format(printf, 2, 3))) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    each(line, user);
  }
};

// Tiles per level below `id`, walking the child masks as the tile server does.
void CountTiles(pack::PackReader& reader, unsigned file, uint64_t id, unsigned level,
                std::map<unsigned, unsigned>& per_level) {
  pack::PackReader::ChunkInfo chunk = reader.FindDataChunk(id, file);
  const pack::PackDataHeader* info = reader.GetDataChunkInfo(chunk);
  // A child named in its parent's mask but absent from this file is not counted, and the walk goes
  // no deeper there.
  if (!info) return;
  ++per_level[level];
  // The children of a tile are numbered 4 * id + 1 to 4 * id + 4: the root 0 has 1 to 4, and tile
  // 2 has 9 to 12. Bit c of the mask stands for child c.
  for (unsigned c = 0; c < 4; ++c)
    if ((info->header.GetChildMask() >> c) & 1) CountTiles(reader, file, 4 * id + 1 + c, level + 1, per_level);
}

// Returns the whole chunk, or an empty string when the tile is missing or the read fails; the
// caller tells the two apart from a good tile by size alone.
qm::string ReadTile(pack::PackReader& reader, unsigned file, uint64_t id) {
  pack::PackReader::ChunkInfo chunk = reader.FindDataChunk(id, file);
  const pack::PackDataHeader* info = reader.GetDataChunkInfo(chunk);
  if (!info) return qm::string();
  qm::string bytes(info->size, '\0');
  if (!reader.ReadDataChunk(nullptr, &bytes[0], chunk, 0, info->size)) return qm::string();
  return bytes;
}

// The root terrain tile as grey levels, 8 pixels per sample, north up.
bool SaveTerrain(const qm::string& tile, const qm::string& path) {
  image::Image grid;
  base::Eif::Header header;
  Range<double> range;
  if (!base::Eif::LoadTerrain(grid, header, range, tile.data(), tile.size()) || grid.Empty()) return false;
  const unsigned side = base::Eif::kTerrainSide, scale = 8;
  image::Image grey;
  if (!grey.Create(image::ImageInfo(side * scale, side * scale, 1, 3, 1, image::ImageInfo::kU8, image::ImageInfo::kRgb)))
    return false;
  const float* g = static_cast<const float*>(grid.GetData());
  for (unsigned y = 0; y < side * scale; ++y) {
    unsigned char* row = grey.Map(y);
    // Integer division repeats one sample over an 8 by 8 block. A sample of -1 becomes 0, 0
    // becomes 127 and 1 becomes 255, written to all three channels to give grey.
    for (unsigned x = 0; x < side * scale; ++x)
      std::memset(row + 3 * x, int((g[(y / scale) * side + x / scale] + 1) * 127.5f), 3);
  }
  // Row 0 is north: stored top-down.
  return grey.Save(path, true);
}

}  // namespace

extern "C" QM_API int qmReportWorld(const char* bundle, const char* image_folder, LineFn each, void* user) {
  Reporter say{each, user};
  const qm::string root = bundle;
  const qm::string config = root + "/config.ini";
  // The configuration refers to the bundle folder as $(BUNDLE_PATH).
  if (global::rscmgr) global::rscmgr->AddGlobal("BUNDLE_PATH", root);
  // The code below uses global::rscmgr without checking it, so a null one has to end the report
  // here.
  if (!global::rscmgr || !qmReadConfig(config.c_str(), nullptr, nullptr)) {
    say("world: cannot read %s", config.c_str());
    return 0;
  }
  bool ok = true;

  // Coverage: the clientmap the tile server would unpack from its starter cache.
  char scratch_name[] = "/tmp/qm-world-XXXXXX";
  // mkdtemp fills in the X's of scratch_name in place. If it fails, a folder inside the bundle is
  // used instead; either one is removed with all its contents further down.
  const qm::string scratch = mkdtemp(scratch_name) ? scratch_name : root + "/.report";
  qm::vector<qm::string> unpacked;
  base::ImageMap coverage;
  // The shapefile is loaded only if the archive unpacked.
  if (!core::FileMgr::UnzipAll(unpacked, root + "/data/starter_cache.zip", scratch) ||
      !coverage.Load(scratch + "/clientmap/clientmap")) {
    say("world: cannot read the coverage shapefile of %s/data/starter_cache.zip", bundle);
    ok = false;
  } else {
    say("maps: %u (newest timestamp %llu)", coverage.GetMapCount(), (unsigned long long)coverage.GetNewestTimestamp());
    for (unsigned i = 0; i < coverage.GetMapCount(); ++i)
      say("  map %u %s res %s", i, coverage.GetMap(i).name.c_str(), coverage.GetMapData(i, "res").c_str());
    say("stack %u (all maps): %s", coverage.GetFullStack(), coverage.GetStackString(coverage.GetFullStack()).c_str());
    // The shell activates slot 0 first, then slot 3.
    for (unsigned slot : {0u, 3u, 1u, 2u}) {
      qm::string key = "iphone.stack" + core::StringUtil::FromInt(int(slot));
      qm::string text = global::rscmgr->GetGlobal(key);
      // A slot with no configured stack is left out and does not count as a failure.
      if (text.empty()) continue;
      uint32_t id = coverage.GetStringStack(text);
      say("stack %u (%s): %s", id, key.c_str(), text.c_str());
    }
  }
  coverage.Close(true);
  std::error_code ignored;
  // Runs whether or not the coverage loaded. With the error_code overload a failed removal does
  // not throw and leaves the result unchanged.
  std::filesystem::remove_all(scratch, ignored);

  const qm::string packs = global::rscmgr->GetGlobal("local_packs");
  pack::g_pack_mgr.Initialize(packs);
  say("packs: %zu in %s", pack::g_pack_mgr.GetCount(), packs.c_str());
  if (pack::g_pack_mgr.GetCount() == 0) ok = false;
  qm::string imagery_tile, terrain_tile;
  for (size_t p = 0; p < pack::g_pack_mgr.GetCount(); ++p) {
    pack::PackReader* reader = pack::g_pack_mgr.GetPack(p);
    say("  %s", reader->GetPackFilePath().c_str());
    for (unsigned f = 0; f < reader->GetFileCount(); ++f) {
      const pack::PackReader::FileEntry& entry = reader->GetFileInfo(f);
      // Terrain maps pass this test too: the format in the root tile's header, read below, is what
      // separates them from imagery.
      if (entry.type != pack::kPackImagery) continue;
      std::map<unsigned, unsigned> per_level;
      CountTiles(*reader, f, 0, 0, per_level);
      qm::string levels;
      unsigned total = 0;
      for (const auto& l : per_level) {
        levels += " " + core::StringUtil::FromInt(int(l.second));
        total += l.second;
      }
      // The map is sorted by level, so its last key is the deepest one. A full three-level map
      // reads "levels 0-2, 21 tiles (per level: 1 4 16)".
      say("  map %s: levels 0-%u, %u tiles (per level:%s)", entry.name.c_str(),
          per_level.empty() ? 0 : per_level.rbegin()->first, total, levels.c_str());
      qm::string tile = ReadTile(*reader, f, 0);
      base::Eif::Header header;
      // The header is copied only from a tile long enough to hold it, which also passes over the
      // empty string of a failed read.
      if (tile.size() >= base::Eif::kHeaderSize) {
        std::memcpy(header.m_bytes, tile.data(), base::Eif::kHeaderSize);
        if (header.GetFormat() == base::Eif::kTerrain && terrain_tile.empty()) terrain_tile = tile;
        if (header.GetFormat() == base::Eif::kJpeg && imagery_tile.empty()) imagery_tile = tile;
      }
    }
  }

  const qm::string folder = image_folder;
  image::Image picture;
  base::Eif::Header header;
  const qm::string imagery_path = folder + "/world-imagery.bmp", terrain_path = folder + "/world-terrain.bmp";
  // The first stored row is the south edge, which a bottom-up BMP shows at the bottom.
  if (base::Eif::LoadImagery(picture, header, imagery_tile.data(), imagery_tile.size()) && picture.Save(imagery_path)) {
    say("wrote %s (the root imagery tile)", imagery_path.c_str());
  } else {
    say("world: no imagery tile to write");
    ok = false;
  }
  if (SaveTerrain(terrain_tile, terrain_path)) {
    say("wrote %s (the root terrain tile)", terrain_path.c_str());
  } else {
    say("world: no terrain tile to write");
    ok = false;
  }
  return ok ? 1 : 0;
}
