#pragma once
// Hands a page to the user's browser (the command of --browser). The command
// runs with the address as its one argument, without a shell, and only for
// an http: address in the form the page parser writes it: an address can be
// neither an option of the command ("--an-option") nor a scheme the browser
// would act on in its own way (file:, javascript:). Each command started is
// waited for on a thread of its own, so none is left a zombie, however
// long it runs; when no thread can be made, the command is not started.
// Main thread.
#include <string>

namespace platform {

// False, with why, when the address is refused or the command cannot run
// (or be waited for).
bool OpenInBrowser(const std::string& command, const std::string& address, std::string* why);

}  // namespace platform
