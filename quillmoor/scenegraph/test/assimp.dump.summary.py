#!/usr/bin/env python3
"""Summarises assimp's XML dump of a model, per material name (standard
library only): the triangles a fan over each face gives (n - 2), the box of
the positions the faces use, those positions, and the material's colours,
shininess, opacity and diffuse texture. One line per item:
  material <name> <triangles> <minx> <miny> <minz> <maxx> <maxy> <maxz>
  colour <name> <key> <values...>
  position <name> <x> <y> <z>
  corner <name> <x> <y> <z> <u> <v>   (only for meshes with texture coordinates)
Materials without faces are left out."""
import sys
import xml.etree.ElementTree as ET


def numbers(text):
    return [float(x) for x in text.split()]


def main(path):
    root = ET.parse(path).getroot()
    scene = root.find("Scene") if root.tag != "Scene" else root
    materials = []
    for m in scene.find("MaterialList").findall("Material"):
        props = {}
        for p in m.iter("MatProperty"):
            props[p.get("key")] = (p.text or "").strip()
        name = props.get("?mat.name", "").strip().strip('"')
        materials.append((name, props))
    used = {}
    for mesh in scene.find("MeshList").findall("Mesh"):
        index = int(mesh.get("material_index"))
        positions = numbers(mesh.find("Positions").text)
        uv_element = mesh.find("TextureCoords")
        uv, width = None, 0
        if uv_element is not None:
            uv = numbers(uv_element.text)
            width = int(uv_element.get("num_components"))
        entry = used.setdefault(index, {"triangles": 0, "points": set(), "corners": set()})
        for face in mesh.find("FaceList").findall("Face"):
            corners = [int(x) for x in face.text.split()]
            if len(corners) < 3:
                continue
            entry["triangles"] += len(corners) - 2
            for c in corners:
                entry["points"].add(tuple(positions[3 * c:3 * c + 3]))
                if uv is not None:
                    entry["corners"].add(tuple(positions[3 * c:3 * c + 3]) + tuple(uv[width * c:width * c + 2]))
    for index, entry in sorted(used.items()):
        name, props = materials[index]
        if entry["triangles"] == 0:
            continue
        pts = entry["points"]
        lo = [min(p[i] for p in pts) for i in range(3)]
        hi = [max(p[i] for p in pts) for i in range(3)]
        print("material", name, entry["triangles"], *lo, *hi)
        for key in ("$clr.ambient", "$clr.diffuse", "$clr.specular", "$mat.shininess", "$mat.opacity"):
            if key in props:
                print("colour", name, key, props[key])
        if any(k.startswith("$tex.file") for k in props):
            print("colour", name, "texture", 1)
        for p in sorted(pts):
            print("position", name, *p)
        for c in sorted(entry["corners"]):
            print("corner", name, *c)


if __name__ == "__main__":
    main(sys.argv[1])
