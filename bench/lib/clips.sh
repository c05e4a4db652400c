# Generated clips that look like what people convert, shared by the size-estimate and encoder
# benchmarks. Source it with $ffmpeg set; then `make_clip OUT CONTENT WIDTH HEIGHT SECONDS`.
# Contents: camera (a slow pan over detail, with film grain), screen (a still page of text with a
# ticking clock and a box that jumps every few seconds), flat (a cartoon-like animation in a few
# flat colours), dark (a dim low-contrast scene with sensor noise) and joined (calm and busy
# stretches in turn: screen 40 %, camera 20 %, flat 20 %, dark 20 %). 30 fps, H.264 at CRF 18
# with AAC, as a camera or a screen recorder would leave them.

# The lavfi graph of one kind of content at w×h, 30 fps.
source_graph() { # content width height
    local w=$2 h=$3
    case $1 in
    camera)
        echo "testsrc2=size=$((w * 2))x$((h * 2)):rate=30,crop=$w:$h:x='(iw-ow)*(0.5+0.5*sin(t/4))':y='(ih-oh)*(0.5+0.5*cos(t/6))',noise=alls=12:allf=t+u" ;;
    screen)
        echo "color=c=0xf4f4f4:size=${w}x${h}:rate=30,drawbox=x=0:y=0:w=iw:h=ih/14:color=0x3060a0:t=fill,drawgrid=w=iw/8:h=ih/12:t=1:c=0xc0c0c0,drawtext=text='Quarterly report %{pts\\:hms}':x=w/16:y=h/5:fontsize=h/14:fontcolor=0x202020,drawtext=text='Revenue  Costs  Margin  Region  Notes':x=w/16:y=h/3:fontsize=h/24:fontcolor=0x404040,drawbox=x='mod(floor(t/4)*211,iw-iw/6)':y='mod(floor(t/4)*137,ih-ih/6)':w=iw/6:h=ih/6:color=0x80c080:t=fill" ;;
    flat)
        echo "life=size=$((w / 8))x$((h / 8)):rate=8:mold=12:ratio=0.08:life_color=0x2060ff:death_color=0xffe8c0:mold_color=0xff4020,scale=$w:$h:flags=neighbor,fps=30" ;;
    dark)
        echo "testsrc2=size=${w}x${h}:rate=30,eq=brightness=-0.32:contrast=0.35,noise=alls=5:allf=t+u" ;;
    esac
}

make_clip() { # out content width height seconds
    local out=$1 w=$3 h=$4 s=$5
    local encode=(-c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 160k)
    if [ "$2" = joined ]; then
        local a b
        a=$(python3 -c "print(round($s*0.4,2))")
        b=$(python3 -c "print(round($s*0.2,2))")
        "$ffmpeg" -nostdin -hide_banner -loglevel error -y \
            -f lavfi -t "$a" -i "$(source_graph screen "$w" "$h")" \
            -f lavfi -t "$b" -i "$(source_graph camera "$w" "$h")" \
            -f lavfi -t "$b" -i "$(source_graph flat "$w" "$h")" \
            -f lavfi -t "$b" -i "$(source_graph dark "$w" "$h")" \
            -f lavfi -t "$s" -i "sine=frequency=330:sample_rate=48000" \
            -filter_complex "[0:v]setsar=1[v0];[1:v]setsar=1[v1];[2:v]setsar=1[v2];[3:v]setsar=1[v3];[v0][v1][v2][v3]concat=n=4:v=1:a=0[v]" \
            -map "[v]" -map 4:a "${encode[@]}" "$out"
    else
        "$ffmpeg" -nostdin -hide_banner -loglevel error -y -f lavfi -i "$(source_graph "$2" "$w" "$h")" \
            -f lavfi -i "sine=frequency=330:sample_rate=48000" -t "$s" "${encode[@]}" "$out"
    fi
}
