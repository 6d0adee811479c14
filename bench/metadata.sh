#!/bin/bash
# For every profile: convert a tagged clip with quenara-cli and read back the output's global tags
# (docs/metadata.md). Usage: bench/metadata.sh [BUILD_DIR]; the table is written to table.tsv in a
# temporary folder whose name is printed. Ogg keeps its tags in the stream: see the stream tags there.
CLI=$(realpath "${1:-build}")/bin/quenara-cli
WORK=$(mktemp -d)
echo "$WORK"
cd "$WORK"
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_STATE_HOME=$WORK/home/.state
mkdir -p $HOME out
[ -f src.mkv ] || ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 \
  -metadata title="Survey Title" -metadata artist="Survey Artist" -metadata album="Survey Album" -metadata date=2019 \
  -pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac src.mkv
echo -e "index\tprofile\tstatus\ttitle\tartist\talbum\tdate" > table.tsv
for i in $(seq 0 56); do
  rm -rf out/*; 
  line=$($CLI -p $i -o out --jobs 1 $EXTRA src.mkv 2>/dev/null | tail -1)
  name=$($CLI --list-profiles | awk -F'\t' -v i=$i '$1==i{print $2}')
  f=$(ls out/* 2>/dev/null | head -1)
  if [ -n "$f" ]; then
    tags=$(ffprobe -v error -show_entries format_tags=title,artist,album,date -of default=nw=1 "$f")
    t=$(echo "$tags" | grep -i '^TAG:title=' | cut -d= -f2-); a=$(echo "$tags" | grep -i '^TAG:artist=' | cut -d= -f2-)
    al=$(echo "$tags" | grep -i '^TAG:album=' | cut -d= -f2-); d=$(echo "$tags" | grep -i '^TAG:date=' | cut -d= -f2-)
  else t=;a=;al=;d=; fi
  echo -e "$i\t$name\t$(echo "$line" | cut -f2)\t${t:--}\t${a:--}\t${al:--}\t${d:--}" >> table.tsv
done
echo SURVEY-DONE
