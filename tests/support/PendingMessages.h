#pragma once
// What a run's report sends on without waiting (platform::showMessageLater: a channel's notices) is
// shown by the GUI thread a turn later.

namespace testsupport {

// Lets the GUI thread show what was sent on: call it before looking at the boxes a report caused.
void showPendingMessages();

} // namespace testsupport
