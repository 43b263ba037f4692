#pragma once
// qmViewCalibrator: scripts describe a camera's sensor chain (IMU, arm,
// pan/tilt head) and lens, add ground points seen at pixels frame by frame,
// then iterate the solver and read back the corrected arm and lens.
#include "framework/core/api/builtins.h"
#include "framework/core/api/context.h"
#include "framework/generic/math/aabr.h"
#include "quillmoor/base/calibrator/view.calibrator.h"

class qmViewCalibrator : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmViewCalibrator() : qmClass(classTag) {}

  bool initialize(qmAPIContext* ctx);
  bool shutdown(qmAPIContext* ctx);
  bool setImageSize(qmAPIContext* ctx, qmClass* size);
  bool setIMU(qmAPIContext* ctx, qmClass* position, qmClass* hpr);
  bool setArm(qmAPIContext* ctx, qmClass* offset, qmClass* hpr);
  bool setFLIR(qmAPIContext* ctx, qmClass* offset, qmClass* hpr);
  bool setLens(qmAPIContext* ctx, qmClass* lens);
  bool beginFrame(qmAPIContext* ctx);
  bool addPoint(qmAPIContext* ctx, qmClass* position, qmClass* pixel);
  bool endFrame(qmAPIContext* ctx);
  bool beginIterate(qmAPIContext* ctx);
  bool iterate(qmAPIContext* ctx, double limit, double eye, double hpr, double lens);
  bool endIterate(qmAPIContext* ctx);
  bool getArm(qmAPIContext* ctx, qmClass* offset, qmClass* hpr);
  bool getLens(qmAPIContext* ctx, qmClass* lens);

 private:
  bool Ready(qmAPIContext* ctx);
  bool ReadFrame(qmAPIContext* ctx, qmClass* offset, qmClass* hpr, Matrix44<double>& frame);

  base::ViewCalibrator m_solver;
  AABR<double> m_image{0, 0, 1, 1};
  Matrix44<double> m_camera_base, m_imu, m_arm, m_head;
  double m_fov = 1.0, m_aspect = 1.0, m_cx = 0.0, m_cy = 0.0;
};

// Registers qmViewCalibrator.
void calibrator_api_init();
