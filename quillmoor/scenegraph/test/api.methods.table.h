// The registered method tables as scripts read them back: name, signature
// text (result code, ":", argument codes, ";" and argument names) and help.
#pragma once

namespace sgapitest {

// Holds the expected script interface of the scene graph as plain constant data, one array for the
// graph itself and one each for nodes, vehicles, 3d objects, meshes and cameras. A check walks an
// array and compares its rows with what a script reads back, so an edit to a string here changes
// the expectation and not the program. No method name occurs in two of the arrays, and what the
// kinds of object share is listed once, in the node array. The rows are filled by position, and
// since the three fields have the same type, swapped strings would still compile.
struct MethodRow {
  // The method name as a script spells it, without the object it belongs to. It is a string
  // literal, as in the other two fields, so it lives as long as the program and must not be freed.
  const char* name;
  // Reads from left to right: "u:**;font,text" gives a u result and takes two * arguments, called
  // font and text. Nothing before the colon means no result is declared, as in ":f;scale". A
  // method without arguments ends at the colon and has no semicolon, as in "@:". The number of
  // argument codes must equal the number of comma-separated names, because the two lists are
  // matched by position.
  const char* signature;
  // Free text for the reader of the script interface. It also carries rules that the signature
  // can't express, such as accepted mode words, value ranges and special values, so these have to
  // be kept up to date here by hand.
  const char* help;
};

// Methods called on the graph itself and not on one node. In these rows f stands for plain
// numbers, * for text and @ for objects, while u covers flags and counts as well as the callback
// and user values of pick. The longest row, concatHPR, has eight @ codes for eight names; its last
// two are named as outputs although the result side is empty. The array has no closing null row,
// so a loop must take its length from the array type.
const MethodRow kScenegraphMethods[] = {
    {"setRenderBoundingBoxes", ":u;enable", "Enable/disable rendering of object bounding boxes."},
    {"getRootNode", "@:", "Retrieve the root node of the scengraph."},
    {"getCurrentCamera", "@:", "Retrieve the currently set camera."},
    {"pick", ":ffuu;x,y,callback,user", "Determine which object is rendered at a location on the screen."},
    {"getLastPicked", "@:", "Retrieve the object which was the result of the most recent call to pick()."},
    {"getTextureFontWidth", "u:**;font,text", "Determine the width of a string using the specified font."},
    {"getTextureFontHeight", "u:**;font,text", "Determine the height of a string using the specified font."},
    {"setGlobalAmbient", ":fff;red,green,blue", "Set the global ambient light scalar."},
    {"setGlobalDiffuse", ":fff;red,green,blue", "Set the global diffuse light scalar."},
    {"setGlobalSpecular", ":fff;red,green,blue", "Set the global specualr light scalar."},
    {"concatHPR", ":@@@@@@@@;imu_lla,imu_hpr,arm_xyz,arm_hpr,eye_xyz,eye_hpr,out_lla,out_hpr", "Super special case function for determining orientation of FLIR camera."},
};

// Methods that the help texts offer for a node or an object alike. Signatures alone can't tell
// many of these rows apart: the six translate methods and scale share ":fff;x,y,z", and differ
// only in name and in the units or axes their help describes. Places are given as longitude,
// latitude, altitude and turns as heading, pitch, roll, in that order. The create methods return
// the new object and take the relative flag last, so createObject3d puts its file name before it.
// In setNodeTests only the position tells the four flags apart.
const MethodRow kScenegraphNodeMethods[] = {
    {"enable", ":", "Enable rendering."},
    {"disable", ":", "Disable rendering."},
    {"constrain", ":u;constrain", "Constrain rotation to maintain up direction."},
    {"setCullMode", ":*;mode", "Set culling mode: mode is front, back, or none."},
    {"setNodeTests", ":uuuu;test_cam,test_size,test_earth,test_nearplane", "Set which tests are used to cull."},
    {"scaleNearPlane", ":f;scale", "Set a scalar for the near plane to adjust depth sorting. Should be very close to 1.0."},
    {"isValid", "u:", "Determine if node/object is valid and usable."},
    {"isVisible", "u:", "Determine if node/object is currently visible"},
    {"isEnabled", "u:", "Determine if node/object is enabled."},
    {"getNodeID", "u:", "Get the unique ID of the node/object."},
    {"dumpNode", ":u;dump_matrix", "Dump the node/object's position and orientation info to standard out."},
    {"getWorldInfo", "@:", "Retrieve an object containing the position and orientation of the node/object."},
    {"setWorldInfo", ":@;world_info", "Set the position and orientation of the node/object."},
    {"getWorldPosition", "@:", "Retrieve the position of the node/object."},
    {"getWorldOrientation", "@:", "Retrieve the orientation of the node/object."},
    {"setWorldPosition", ":fff;longitude,latitude,altitude", "Set the position of the node/object."},
    {"setWorldOrientation", ":fff;heading,pitch,roll", "Set the orientation of the node/object."},
    {"getBoundingBoxSize", ":", "Get the bounding box dimensions (in meters) for the node/object."},
    {"resetTransform", ":", "Reset the position and orientation of the node/object to its origin."},
    {"translate", ":fff;x,y,z", "Translate the node/object in meters."},
    {"translateCurve", ":fff;x,y,z", "Translate the node/object in meters, while following the curve of the earth."},
    {"translateUnits", ":fff;x,y,z", "Translate the node/object in true units."},
    {"translateLocal", ":fff;x,y,z", "Translate the node/object, relative to its orientation, in meters."},
    {"translateLocalUnits", ":fff;x,y,z", "Translate the node/object, relative to its orientation, in true units."},
    {"translateLocalCurve", ":fff;x,y,z", "Translate the node/object, relative to its orientation, in meters, while following the curve of the earth."},
    {"rotateHPR", ":fff;heading,pitch,roll", "Rotate the node/object, in degrees."},
    {"scale", ":fff;x,y,z", "Scale the node/object, in true units."},
    {"scaleToWorld", ":*;unit_type", "Scale the node/object to match real-world size, using the specified units (such as inches, feet, etc...)."},
    {"nodeLookAt", ":fff;longitude,latitude,altitude", "Orient the node/object so it is pointed towards a specific location."},
    {"createNode", "@:u;relative", "Create a new child node. If relative is set, its position and orientation will be relative to this node/object."},
    {"createVehicle", "@:u;relative", "Create a new vehicle object. If relative is set, its position and orientation will be relative to this node/object."},
    {"createObject3d", "@:*u;file,relative", "Create a new 3d object from a file. If relative is set, its position and orientation will be relative to this node/object."},
    {"createMesh", "@:u;relative", "Create a new dynamic mesh object. If relative is set, its position and orientation will be relative to this node/object."},
    {"createCamera", "@:u;relative", "Create a new camera object. If relative is set, its position and orientation will be relative to this node/object."},
    {"getNode", "@:", "Retrieve the internal node of the object. If this is just a node then "},
    {"removeNode", ":", "Remove this node/object from the scenegraph. It will no longer be valid after calling this function."},
    {"abandonParentNode", ":", "Detach this node/object from its parent."},
    {"adoptChildNode", ":@;node", "Attach a node to this one as its child."},
};

// The six state setters take the value first and the time second: ":ff;fLon,fTime" is a longitude
// followed by the moment it holds for. Swapping the two would still fit the signature, since both
// are f. The states feed predictState, which takes only a time, and resetStates drops what was
// gathered. None of the eight methods declares a result, so a script reads the predicted pose
// through the node methods.
const MethodRow kVehicleMethods[] = {
    {"setLongitudeState", ":ff;fLon,fTime", "Set a state for the longitude of the vehicle at a given time."},
    {"setLatitudeState", ":ff;fLat,fTime", "Set a state for the latitude of the vehicle at a given time."},
    {"setAltitudeState", ":ff;fAlt,fTime", "Set a state for the altitude of the vehicle at a given time."},
    {"setHeadingState", ":ff;fHead,fTime", "Set a state for the heading of the vehicle at a given time."},
    {"setPitchState", ":ff;fPit,fTime", "Set a state for the pitch of the vehicle at a given time."},
    {"setRollState", ":ff;fRoll,fTime", "Set a state for the roll of the vehicle at a given time."},
    {"predictState", ":f;fTime", "Set the world position/orientation of the object to a predicted state at a given time."},
    {"resetStates", ":", "Reset the predictors for all of the states."},
};

// No row here declares a result. Colors are passed as four separate numbers with alpha last, and
// setSpecular adds shininess as a fifth, hence ":fffff". The exception is setTextureAsFont, which
// takes its two colors as objects. The UV methods differ in length: moving and scaling take two
// numbers, rotating takes three.
const MethodRow kObject3dMethods[] = {
    {"setTexture", ":*;texture_file", "Set a texture from a file to the whole object."},
    {"setTextureAsFont", ":**@@;font,text,color,shadow_color", "Generate a texture from a string using a font and set it to the whole object."},
    {"setTextureWrapMode", ":*;mode", "Set the texture wrapping mode of the object: mode is clamp or repeat."},
    {"resetUVs", ":", "Reset the UVs of the object to thier original position."},
    {"translateUVs", ":ff;x,y", "Translate the UVs of the object."},
    {"rotateUVs", ":fff;x,y,z", "Rotate the UVs of the object."},
    {"scaleUVs", ":ff;x,y", "Scale the UVs of the object."},
    {"setDiffuse", ":ffff;red,green,blue,alpha", "Set the diffuse color of the object. Color components are in the range of 0.0 to 1.0."},
    {"setAmbient", ":ffff;red,green,blue,alpha", "Set the ambient color of the object. Color components are in the range of 0.0 to 1.0."},
    {"setEmission", ":ffff;red,green,blue,alpha", "Set the missive color of the object. Color components are in the range of 0.0 to 1.0."},
    {"setSpecular", ":fffff;red,green,blue,alpha,shininess", "Set the specular color and shininess of the object. Color components are in the range of 0.0 to 1.0. TODO: Range of shininess."},
    {"setOpacity", ":f;opacity", "Set the overall opacity of the object. Opacity is in the range of 0.0 to 1.0."},
};

// Only convertToShape and isWaiting declare a result. The three ways to add a vertex share ":fff"
// but read the numbers in different units, so the method name decides what a vertex means. The
// last row belongs with convertFromShape: its elevation of -1 is a request for ground level and
// not a height, and the vertices are complete only once isWaiting turns false.
const MethodRow kMeshMethods[] = {
    {"setColor", ":ffff;red,green,blue,alpha", "Set the color of the mesh. Color components are in the range of 0.0 to 1.0."},
    {"setType", ":*;type", "Set the type of the mesh: type can be point, line, linestrip, lineloop, triangle, trianglestrip, trianglefan, quad, quadstrip, or polygon."},
    {"setPointSize", ":f;size", "Set the size of the points in the mesh. Only affects the mesh if it is a point type."},
    {"setLineWidth", ":f;width", "Set the width of lines in the mesh. Only affects the mesh if it is a line type."},
    {"addVertex", ":fff;x,y,z", "Add a vertex, using true units, to the mesh."},
    {"addVertexMeters", ":fff;x,y,z", "Add a vertex, using meters, to the mesh."},
    {"addVertexPolar", ":fff;longitude,latitude,altitude", "Add a vertex, using geographic coordinates, to the mesh."},
    {"clear", ":", "Clear all vertices from the mesh."},
    {"setAsFrustum", ":ffff;field_of_view,aspect_ratio,near_plane,far_plane", "Create the mesh as a frustum shape. This function clears the current contents of the shape."},
    {"convertFromShape", ":@uf;shape_file,shape_index,elevation", "Create the mesh from a shape in a shape file. An elevation of -1 will set the elevation of each vertex to ground level. This function clears the current contents of the shape."},
    {"convertToShape", "@:@;shape_file", "Append this mesh as a shape to a shape file object."},
    {"isWaiting", "u:", "Determine if the shape is waiting for its vertices to receive elevation after a call to convertFromShape() with an elevation of -1. See convertFromShape()."},
};

// Setters take their values and declare no result; the matching getters put u or f before the
// colon. The two aspect methods depend on each other: a ratio set by hand lasts only while the
// manual flag is set, because otherwise the camera update takes the ratio from the viewport again.
const MethodRow kCameraMethods[] = {
    {"use", ":", "Set this as the active camera."},
    {"useForVisibility", ":", "Set this as the active visibility camera."},
    {"isActive", ":", "Returns whether this camera is the active camera."},
    {"setManualAspect", ":u;manual", "Set the manual status of the aspect ratio of the camera. If manual is set, aspect ratio is controlled by the setAspectRatio() function."},
    {"setAspectRatio", ":f;aspect_ratio", "Set the aspect ratio of the camera. Only affects cameras whose aspect ratio is manual. See setManualAspect()."},
    {"setOffset", ":ff;x,y", "TODO"},
    {"setFieldOfView", ":f;field_of_view", "Set the field of view of the camera."},
    {"getManualAspect", "u:", "If true, aspect ratio is manual. If false, it is automatic."},
    {"getAspectRatio", "f:", "Retrieve the aspect ratio of the camera."},
    {"getFieldOfView", "f:", "Retrieve the field of view of the camera."},
    {"getOffsetX", "f:", "TODO"},
    {"getOffsetY", "f:", "TODO"},
    {"getNearPlane", "f:", "Retrieve the near plane distance of the camera."},
};

}  // namespace sgapitest
