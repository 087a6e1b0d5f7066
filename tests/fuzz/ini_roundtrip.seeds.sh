#!/usr/bin/env bash
# Writes small INI files of every shape the reader meets into the folder given:
# the settings file as the saver writes it, hand-edited ones, both line-end
# styles, a byte-order mark, quotes, comments, duplicates, UTF-16 files.
set -euo pipefail
out=${1:?usage: $0 OUTDIR}
mkdir -p "$out"
seed() { printf "$2" >"$out/$1"; }
seed saved.ini '[Screen]\r\nWidth=1920\r\nHeight=1080\r\n[Kanvo]\r\nSpeed=50\r\n[Appreciation]\r\nDuration=5\r\n[Finish]\r\nZoom=1\r\nHighQuality=0\r\n[Load]\r\nFirst=0\r\n'
seed hand.ini '; my saver\n[screen]\n  WIDTH = 1024 \nDepth=32\n\n[Other]\nSpeed=3\n; the drawing\n[KANVO]\nspeed=75 ; fast\n[Finish]\nzoom=\nhighquality="1"\n'
seed bom.ini '\xef\xbb\xbf[Kanvo]\nSpeed=20'
seed duplicates.ini '[Kanvo]\nSpeed=1\nSpeed=2\n[kanvo]\nSpeed=3\n'
seed odd.ini 'orphan=1\n[ Finish ]trailing\nZoom\n[Load\nFirst=\x27 1 \x27\r\r\n[]\n=x\n'
seed mixed.ini '[Screen]\r\nWidth=1\nHeight=2\r\n[Appreciation]\nDuration=7.9\r'
seed empty.ini ''
seed utf16.ini '\xff\xfe[\x00S\x00]\x00'
seed utf16be.ini '\xfe\xff\x00[\x00K\x00a\x00n\x00v\x00o\x00]\x00\r\x00\n\x00S\x00=\x001\x00\r\x00\n'
seed utf16odd.ini '\xff\xfe[\x00S\x00]'
