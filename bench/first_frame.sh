#!/usr/bin/env bash
# How soon `kanvo /s` shows its first painted frame and how much it holds once it
# runs: under a private Xvfb at 1920 x 1080 with a 24-megapixel JPEG as the only
# picture, the time from the start to the first moment the screen's centre is
# not black (read back, a few pixels, every millisecond or so, by a small
# Python program over Xlib that starts the saver itself), then after 10 s the
# resident memory and the threads of the process.  With the renderer the saver
# chooses and with SDL_RENDER_DRIVER=software for comparison, ROUNDS times each
# (5 unless told): the median and the range.
#   bench/first_frame.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=$(cd "$1" && pwd)
case_name=first-frame
source "$(dirname "$0")/../tests/support/xvfb.sh"
private_work first-frame
start_xvfb 1920x1080
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$work/app" "$work/app/Pictures"
cp "$build/app/kanvo" "$work/app/kanvo"
"$build/tools/kanvo-sample-picture" --size 6000x4000 "$work/photo.png"
convert "$work/photo.png" ppm:- | cjpeg -quality 92 >"$work/app/Pictures/photo.jpg"
echo "picture: $(identify -format '%wx%h' "$work/app/Pictures/photo.jpg"), $(($(stat -c %s "$work/app/Pictures/photo.jpg") / 1024)) KiB"

# Starts the saver, prints the seconds until the centre of the screen is not
# black and then the saver's process id; the saver is left running.
cat >"$work/first_pixel.py" <<'PY'
import ctypes, subprocess, sys, time
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("first_pixel: cannot open the display")
root = x11.XDefaultRootWindow(display)
width, height = (int(v) for v in sys.argv[1].split("x"))
start = time.monotonic()
saver = subprocess.Popen(sys.argv[2:], stdout=subprocess.DEVNULL)
shown = None
while shown is None and time.monotonic() - start < 20:
    image = x11.XGetImage(display, root, width // 2 - 2, height // 2 - 2, 4, 4, 0xFFFFFFFF, 2)  # ZPixmap
    if image:
        data = ctypes.cast(ctypes.c_void_p.from_address(image + 16).value, ctypes.POINTER(ctypes.c_uint32))
        if any(data[i] & 0xFFFFFF for i in range(16)):
            shown = time.monotonic() - start
        x11.XFree(ctypes.c_void_p.from_address(image + 16).value)
        x11.XFree(image)
    time.sleep(0.0005)
print("%.3f %d" % (shown if shown is not None else 0.0, saver.pid), flush=True)
PY

for renderer in chosen software; do
  if [ "$renderer" = software ]; then export SDL_RENDER_DRIVER=software; else unset SDL_RENDER_DRIVER; fi
  times=()
  for ((round = 0; round < ${2:-5}; round++)); do
    sync
    read -r shown pid < <(python3 "$work/first_pixel.py" 1920x1080 "$work/app/kanvo" /s 2>>"$work/kanvo.err")
    times+=("$shown")
    if ((round == 0)); then
      sleep 10
      rss=$(awk '/VmRSS/ { print int($2 / 1024) }' "/proc/$pid/status")
      threads=$(ls "/proc/$pid/task" | wc -l)
    fi
    kill -TERM "$pid"
    while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  done
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  printf '%-9s first painted frame after %s s (median of %d, %s to %s); after 10 s: %s MiB resident, %s threads\n' \
    "$renderer" "$(sed -n "$(((${#times[@]} + 1) / 2))p" <<<"$sorted")" "${#times[@]}" "$(head -n 1 <<<"$sorted")" \
    "$(tail -n 1 <<<"$sorted")" "$rss" "$threads"
done
