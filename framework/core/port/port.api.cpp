/*
 * Exposes the ports held by port::g_PortMgr to scripts as classes. The constructor of each
 * concrete kind has the manager create its port, and the script methods start with Live, which
 * checks that the port still exists, and set an error on the context when it does not. Incoming
 * data takes the other direction: update runs the port through the manager, the read filter
 * completes records, and the delivery functions hand them to the script callback as strings.
 */
#include "framework/core/port/port.api.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "framework/core/api/builtins.h"
#include "framework/core/api/context.h"
#include "framework/core/api/pointer.registry.h"
#include "framework/core/api/registry.h"
#include "framework/core/port/file.port.h"
#include "framework/core/port/port.manager.h"
#include "framework/core/port/read.filters.h"
#include "framework/core/port/serial.port.h"
#include "framework/core/port/tcp.port.h"
#include "framework/core/port/udp.port.h"
#include "framework/core/system/memory.h"

unsigned qmPort::classTag = 0;
unsigned qmSerialPort::classTag = 0;
unsigned qmFilePort::classTag = 0;
unsigned qmTcpPort::classTag = 0;
unsigned qmUdpPort::classTag = 0;

namespace {

// The delivery function is part of the filter's type, so setSyncBytes has to cast to this same
// typedef to recognise the filter that setFilter installed.
typedef port::ImmediateReadFilter<qmPort_onPortRead> ImmediateFilter;
typedef port::SyncByteReadFilter<qmPort_onPortRead> SyncFilter;
typedef port::NMEAReadFilter<qmPort_onPortReadNMEA> NMEAFilter;

// Limits one script read and sizes its buffer, which has one more byte for the closing zero.
const unsigned kMaxRead = 65536;

const char kInvalidPort[] = "Invalid port!";

// A plain qmPort creates no port, so its methods report an invalid port; only the derived kinds
// below get one in their constructors.
qmClass* qmPort_alloc() { return mem::pool_new<qmPort>(); }
qmClass* qmSerialPort_alloc() { return mem::pool_new<qmSerialPort>(); }
qmClass* qmFilePort_alloc() { return mem::pool_new<qmFilePort>(); }
qmClass* qmTcpPort_alloc() { return mem::pool_new<qmTcpPort>(); }
qmClass* qmUdpPort_alloc() { return mem::pool_new<qmUdpPort>(); }

}  // namespace

// ---- delivery ----

void qmPort_onPortRead(const unsigned char* bytes, unsigned length, port::Port* port) {
  // Without a callback the record ends here, before a string object is made for it.
  if (!port || !port->read_callback || !port->read_callback->isSet()) return;
  qmString* text = static_cast<qmString*>(qmAPIinstantiateClass(qmString::classTag));
  if (!text) return;
  // This reference keeps the string alive until the callback has returned; the release at the end
  // gives it up.
  text->retain();
  // The explicit length keeps zero bytes inside binary records.
  text->text.assign(reinterpret_cast<const char*>(bytes), length);
  // call() gives up the API lock around the callee, which reads the string
  // back through the C interface.
  port->read_callback->call(text);
  text->release();
}

// Passes on the sentence copy and not text, which tokenize has cut at its commas. The script
// therefore gets the text without '$' and checksum. strlen finds the true end because the parser
// admits only printable characters.
void qmPort_onPortReadNMEA(NMEASentence& sentence, port::Port* port) {
  qmPort_onPortRead(reinterpret_cast<const unsigned char*>(sentence.sentence),
                    static_cast<unsigned>(strlen(sentence.sentence)), port);
}

// ---- qmPort ----

qmPort::~qmPort() {
  // Clears m_port when the manager has already destroyed the port, so that it is not destroyed a
  // second time.
  Live();
  if (m_port) port::g_PortMgr.DestroyPort(m_port);
  core::PointerRegistry::Drop(m_callback_token);
}

// Methods call this before they dereference m_port, which may point to a port that is already
// gone. Once cleared, the pointer stays null and later calls fail without asking the manager.
port::Port* qmPort::Live() {
  if (m_port && !port::g_PortMgr.HasPort(m_port)) m_port = nullptr;
  return m_port;
}

void qmPort::Forget() {
  m_port = nullptr;
  core::PointerRegistry::Drop(m_callback_token);
  m_callback_token = 0;
}

bool qmPort::setOnRead(qmAPIContext* ctx, unsigned callback, unsigned user) {
  port::Port* p = Live();
  if (!p) return ctx->setError(kInvalidPort);
  // The callback object is made on first use and kept, so a later call only changes what it refers
  // to.
  if (!p->read_callback) p->read_callback = mem::pool_new<qmCallback>();
  // The script passes a token, which Resolve turns back into the function pointer. Setting the
  // same token again must not drop it, hence the comparison that follows.
  p->read_callback->setInfo(reinterpret_cast<qmCallbackFn>(core::PointerRegistry::Resolve(callback)), ctx, user);
  // The previous callback's token ends with its subscription.
  if (m_callback_token != callback) core::PointerRegistry::Drop(m_callback_token);
  m_callback_token = callback;
  return true;
}

bool qmPort::destroy(qmAPIContext* ctx) {
  port::Port* p = Live();
  if (!p) return ctx->setError(kInvalidPort);
  port::g_PortMgr.DestroyPort(p);
  // Clearing the pointer and the token makes later calls report an invalid port and leaves the
  // destructor nothing to destroy.
  Forget();
  return true;
}

bool qmPort::open(qmAPIContext* ctx, unsigned number, const char* location, const char* mode) {
  port::Port* p = Live();
  if (!p) return ctx->setError(kInvalidPort);
  // The outcome of Connect is not reported as a script error; a script asks getIsConnected.
  p->Connect(number, location ? location : "", mode ? mode : "");
  return true;
}

bool qmPort::close(qmAPIContext* ctx) {
  port::Port* p = Live();
  if (!p) return ctx->setError(kInvalidPort);
  p->Disconnect();
  return true;
}

bool qmPort::write(qmAPIContext* ctx, const char* data, unsigned length) {
  port::Port* p = Live();
  if (!p) return ctx->setError(kInvalidPort);
  // Null or empty data is accepted and writes nothing.
  if (data && length) p->WriteData(data, length);
  return true;
}

bool qmPort::read(qmAPIContext* ctx, unsigned maxlength) {
  port::Port* p = Live();
  if (!p) return ctx->setError(kInvalidPort);
  // One static buffer serves all ports, which keeps 64 KiB off the stack but means that two reads
  // must not overlap.
  static char buffer[kMaxRead + 1];
  // A larger request is cut to 65536, so the closing zero lands at index 65536 at the latest, the
  // last byte of the buffer.
  unsigned n = p->ReadData(buffer, std::min(maxlength, kMaxRead));
  buffer[n] = 0;
  return ctx->setStringDataResult(buffer, n);
}

bool qmPort::getDataSize(qmAPIContext* ctx) {
  port::Port* p = Live();
  if (!p) return ctx->setError(kInvalidPort);
  return ctx->setIntegerResult(p->GetDataSize());
}

bool qmPort::setLogFile(qmAPIContext* ctx, const char* file, unsigned binary_only) {
  port::Port* p = Live();
  if (!p) return ctx->setError(kInvalidPort);
  p->SetLogFile(file ? file : "", binary_only != 0);
  return true;
}

bool qmPort::getIsConnected(qmAPIContext* ctx) {
  port::Port* p = Live();
  if (!p) return ctx->setError(kInvalidPort);
  return ctx->setIntegerResult(p->IsConnected() ? 1 : 0);
}

bool qmPort::getTimestamp(qmAPIContext* ctx) {
  port::Port* p = Live();
  if (!p) return ctx->setError(kInvalidPort);
  return ctx->setFloatingResult(p->GetTimestamp());
}

bool qmPort::setFilter(qmAPIContext* ctx, const char* filter_name) {
  port::Port* p = Live();
  if (!p) return ctx->setError(kInvalidPort);
  // The old filter goes first, whatever the name turns out to be: an unknown name reports an error
  // and leaves the port with no filter.
  p->ReplaceFilter(nullptr);
  const char* name = filter_name ? filter_name : "";
  // Only the leading letters are compared, without regard to case, so "NMEA0183" selects the NMEA
  // filter. A null name becomes "" and ends as unknown.
  if (strncasecmp(name, "immediate", 9) == 0) {
    p->ReplaceFilter(new ImmediateFilter);
  } else if (strncasecmp(name, "sync", 4) == 0) {
    p->ReplaceFilter(new SyncFilter);
  } else if (strncasecmp(name, "nmea", 4) == 0) {
    p->ReplaceFilter(new NMEAFilter);
  } else if (strncasecmp(name, "none", 4) != 0) {
    return ctx->setError("Unknown filter type!");
  }
  return true;
}

bool qmPort::setSyncBytes(qmAPIContext* ctx, unsigned syncBytesStart, const char* syncBytes, unsigned syncBytesLength) {
  port::Port* p = Live();
  if (!p) return ctx->setError(kInvalidPort);
  // The cast gives null for no filter as well as for another kind, so setFilter("sync") has to
  // come first. Calling setFilter again installs a new filter object, and the sync bytes must then
  // be set again.
  SyncFilter* filter = dynamic_cast<SyncFilter*>(p->GetFilter());
  if (!filter) return ctx->setError("Port does not have a sync-byte filter.");
  if (!syncBytes) syncBytesLength = 0;
  // Only the lowest bit of syncBytesStart counts: 1 and 3 turn the option on, 0 and 2 leave it
  // off.
  filter->SetSyncBytes(reinterpret_cast<const unsigned char*>(syncBytes), syncBytesLength, (syncBytesStart & 1) != 0);
  return true;
}

bool qmPort::update(qmAPIContext* ctx) {
  port::Port* p = Live();
  if (!p) return ctx->setError(kInvalidPort);
  // Through the manager, so a callback that destroys this port is safe.
  unsigned received = port::g_PortMgr.UpdatePort(p);
  // The port may be gone by now, so p is not touched after the update; only the returned count is
  // used.
  return ctx->setIntegerResult(received);
}

// Each declared return kind matches the result its method sets, such as qmReturnInteger with
// setIntegerResult, and the argument names follow the C++ parameters after ctx in order. A changed
// signature needs its entry here changed too.
void qmPort::InitializeClass() {
  QM_METHOD(qmPort, setOnRead, qmReturnNone, qmARGS("callback,user"),
            "Set the callback to be called when data is received.");
  QM_METHOD(qmPort, destroy, qmReturnNone, nullptr,
            "Manually destroy the port. Port will be unusable after calling this.");
  QM_METHOD(qmPort, open, qmReturnNone, qmARGS("port,location,mode"),
            "Connect the port to a location using the specified mode.");
  QM_METHOD(qmPort, close, qmReturnNone, nullptr, "Close the port's connection.");
  QM_METHOD(qmPort, write, qmReturnNone, qmARGS("data,length"), "Write data to the port.");
  QM_METHOD(qmPort, read, qmReturnString, qmARGS("maxlength"), "Read up to 'maxlength' characters from the port.");
  QM_METHOD(qmPort, getDataSize, qmReturnInteger, nullptr,
            "Retrieve the number of characters available to be read on the port.");
  QM_METHOD(qmPort, setLogFile, qmReturnNone, qmARGS("file,binary_only"),
            "Specify a file to dump data incoming on the port to. If 'binary_only' is specified, no header data will "
            "be included in the log.");
  QM_METHOD(qmPort, getIsConnected, qmReturnInteger, nullptr, "Determine if the port is connected.");
  QM_METHOD(qmPort, getTimestamp, qmReturnFloat, nullptr, "Retrieve the timestamp of the most recently received data.");
  QM_METHOD(qmPort, setFilter, qmReturnNone, qmARGS("filter_name"),
            "Set the read filter used for the port. Available filters currently include: immediate, sync, nmea, and "
            "none.");
  QM_METHOD(qmPort, setSyncBytes, qmReturnNone, qmARGS("syncBytesStart,syncBytes,syncBytesLength"),
            "Set the arguments for a sync filter (if applied)");
  QM_METHOD(qmPort, update, qmReturnInteger, nullptr,
            "Process data on the port. Returns the number of bytes received on the port since the last call to "
            "update().");
}

// ---- the kinds ----

qmSerialPort::qmSerialPort() : qmPort(classTag) { m_port = port::g_PortMgr.CreatePort<port::SerialPort>(false); }
// classTag is the class's own static member, which hides the one in qmPort. A new kind without its
// own would pass the base's tag.
qmTcpPort::qmTcpPort() : qmPort(classTag) { m_port = port::g_PortMgr.CreatePort<port::TcpPort>(false); }
qmUdpPort::qmUdpPort() : qmPort(classTag) { m_port = port::g_PortMgr.CreatePort<port::UdpPort>(false); }
qmFilePort::qmFilePort() : qmPort(classTag) { m_port = port::g_PortMgr.CreatePort<port::FilePort>(false); }

// The port of a qmFilePort is always a file port.
#define QM_FILE_PORT(ctx)                                   \
  port::FilePort* f = static_cast<port::FilePort*>(Live()); \
  if (!f) return ctx->setError(kInvalidPort)

bool qmFilePort::setEmuFreq(qmAPIContext* ctx, unsigned frequency) {
  // The macro declares f and returns from the method when the port is gone, so it has to stand
  // before any use of f.
  QM_FILE_PORT(ctx);
  f->SetEmuReadFreq(frequency);
  return true;
}

bool qmFilePort::seek(qmAPIContext* ctx, unsigned position) {
  QM_FILE_PORT(ctx);
  f->Seek(position);
  return true;
}

bool qmFilePort::peek(qmAPIContext* ctx) {
  QM_FILE_PORT(ctx);
  // Right after connecting this is the file size, because the port waits at the end for its first
  // read. A closed port gives 0.
  return ctx->setIntegerResult(f->Peek());
}

bool qmFilePort::getFileSize(qmAPIContext* ctx) {
  QM_FILE_PORT(ctx);
  return ctx->setIntegerResult(f->GetFileSize());
}

bool qmFilePort::setPause(qmAPIContext* ctx, unsigned paused) {
  QM_FILE_PORT(ctx);
  f->SetPause(paused != 0);
  return true;
}

bool qmFilePort::openRamDisk(qmAPIContext* ctx, const char* data, unsigned length) {
  QM_FILE_PORT(ctx);
  // A null pointer forces the length to zero. Since loading over a connected port returns it to
  // frequency replay, setEmuFreq(0) belongs after this call.
  f->LoadRamDisk(data, data ? length : 0);
  return true;
}

void qmFilePort::InitializeClass() {
  // Lists only what file ports add; the common methods belong to qmPort, named as the base class
  // at registration.
  QM_METHOD(qmFilePort, setEmuFreq, qmReturnNone, qmARGS("frequency"),
            "Set the emulation frequency in reads per second.");
  QM_METHOD(qmFilePort, seek, qmReturnNone, qmARGS("position"), "Seek to a position in the file.");
  QM_METHOD(qmFilePort, peek, qmReturnInteger, nullptr, "Retrieve the current position in the file.");
  QM_METHOD(qmFilePort, getFileSize, qmReturnInteger, nullptr, "Retrieve the total size of the file.");
  QM_METHOD(qmFilePort, setPause, qmReturnNone, qmARGS("paused"), "Set the paused state of the file port.");
  QM_METHOD(qmFilePort, openRamDisk, qmReturnNone, qmARGS("data,length"), "Open a chunk of memory as a file port.");
}

void port_api_init() {
  // The header ties the class ids to this order, so moving a line would change them.
  qmRegisterClass<qmPort>("qmPort", &qmPort_alloc);
  qmRegisterClass<qmSerialPort, qmPort>("qmSerialPort", &qmSerialPort_alloc);
  qmRegisterClass<qmFilePort, qmPort>("qmFilePort", &qmFilePort_alloc);
  qmRegisterClass<qmTcpPort, qmPort>("qmTcpPort", &qmTcpPort_alloc);
  qmRegisterClass<qmUdpPort, qmPort>("qmUdpPort", &qmUdpPort_alloc);
}
