#pragma once

namespace vexilor::testing {

// A disk whose reads fail. The test program is linked with --wrap=pread, so each of the game's
// reads comes through here first and then reaches the disk as ever, unless refused.

// Every read from now on fails with the errno value error (EIO, say); 0 lets them through again.
void refuse_reads(int error);

}  // namespace vexilor::testing
