// Whether the display's GL draws on the processor (Mesa's llvmpipe and softpipe,
// the old software rasteriser): "accelerated" only in name, a GL renderer on it
// costs several cores' worth of rasteriser threads where SDL's own software
// renderer needs a fraction of one.
//
// Asking means making a GL context, which loads the GL driver into the process
// with its threads and memory for good, even when the answer is to use no GL at
// all.  So on Linux the question is asked in a child process forked before the
// parent opens the display (nothing of the parent's windowing state is shared),
// and only its one-byte answer comes back; the child is gone once it is read.
// Windows has no fork: there the question is asked in-process, on a hidden window.
#pragma once

namespace kanvo {

class GlProbe {
public:
    GlProbe() = default;
    // Ends a child that was never asked for its answer.
    ~GlProbe();
    GlProbe(const GlProbe&) = delete;
    GlProbe& operator=(const GlProbe&) = delete;

    // Starts asking in the background (Linux); call before SDL's video starts.
    void Start() noexcept;
    // The answer, waiting for the child up to a few seconds; a child that gives no
    // answer (no GL, a crash, no answer in time) counts as "on the processor", so
    // that the renderer that cannot fail, SDL's software one, is taken.
    bool DrawsOnTheProcessor();

private:
    int childPid = -1;
    int readEnd = -1;
    bool answered = false;
    bool answer = false;
};

// The question itself, asked in this process on a hidden 1 x 1 window (SDL's
// video must be started).
bool GlRendererIsSoftware();

}  // namespace kanvo
