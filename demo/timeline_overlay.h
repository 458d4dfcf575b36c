// TimelineOverlay: where the show stands, drawn over the picture while it is explored.
//
// Along the bottom edge a thin bar is the whole show: the played part lighter, a white
// line where the show is, a tall yellow mark at every camera cut and a short blue one
// at every moment an effect switches (snow, credits, fade, greeting). Above it one
// line tells the show's time and length, the current camera and the playback state
// and speed. At the top, in red, the data files that no longer load and why; in green
// for a few seconds, what was just read again.
//
//     overlay.setLength(demo.length());
//     overlay.setMarks(marks);                        // at load and when read again
//     at the end of every frame: overlay.draw(viewport, state, problems, count);
//     a click at (x, y): if (overlay.hits(viewport, x, y)) seekTo(overlay.timeAt(viewport, x));
//
// Sizes are pixels of the classic modes, in proportion on larger pictures
// (Viewport::textScale). The GL state it changes is restored; a frame allocates
// nothing (texts are formatted into buffers on the stack).
#pragma once

#include <string>
#include <vector>

class Viewport;

class TimelineOverlay {
public:
    static constexpr int kBarHeight = 6;            // pixels
    static constexpr int kCutMarkHeight = 14;
    static constexpr int kEffectMarkHeight = 9;
    static constexpr int kHitHeight = 18;           // a click this near the bottom edge seeks
    static constexpr float kNoticeSeconds = 4.0f;   // wall seconds a reload notice stays

    struct Mark {
        float time = 0.0f;      // demo seconds
        bool cut = false;       // a camera cut; else an effect switching
    };
    // What the status line tells.
    struct State {
        float time = 0.0f;          // demo seconds
        const char* camera = "";
        bool paused = false;
        float speed = 1.0f;
        bool atEnd = false;         // held on the show's last picture
    };

    void setLength(float seconds) { length_ = seconds > 0.0f ? seconds : 1.0f; }
    float length() const { return length_; }
    void setMarks(std::vector<Mark> marks) { marks_ = std::move(marks); }
    const std::vector<Mark>& marks() const { return marks_; }
    // A line shown in green at the top for kNoticeSeconds from `now` (wall seconds).
    void setNotice(const std::string& text, double now);

    // Window pixels (x right, y down) of the viewport.
    bool hits(const Viewport& viewport, int x, int y) const;
    float timeAt(const Viewport& viewport, int x) const;        // 0 .. length
    int columnOf(const Viewport& viewport, float time) const;   // the pixel column a time is drawn at
    int barHeight(const Viewport& viewport) const;

    // full: the bar, the status line and the notice too; otherwise only the problems.
    // problems: count texts, the empty ones skipped; now: wall seconds.
    void draw(Viewport& viewport, const State& state, const std::string* problems, int count, bool full,
              double now) const;

private:
    void drawBar(const Viewport& viewport, float time) const;
    void drawStatus(Viewport& viewport, const State& state) const;
    void drawLines(Viewport& viewport, const std::string* problems, int count, bool notice) const;

    float length_ = 1.0f;
    std::vector<Mark> marks_;
    std::string notice_;
    double noticeUntil_ = -1.0;
};
