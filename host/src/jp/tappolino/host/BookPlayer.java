package jp.tappolino.host;

import java.util.List;

/**
 * The simulated full-screen player of a book video. It plays for a set time
 * per video (and stops at once when the file is missing, reporting a playback
 * error), sends its impression reports, reads the author description and the
 * favourite state, may toggle the favourite, asks for the next video of the
 * list, and calls the finish callback exactly once when it closes.
 */
final class BookPlayer {
    private final DesktopHost host;
    private final long finish, impression1, impression2, banner;
    private final double duration;
    private final int maxNext;
    private final boolean toggleFavorite;
    private String videoPath, bookId;
    private double position;
    private int step;  // the next step of the current video
    private int nextCount;
    private boolean paused, closed, missing;

    BookPlayer(DesktopHost host, String videoPath, String bookId, long finish, long impression1, long impression2,
               long banner) {
        this.host = host;
        this.finish = finish;
        this.impression1 = impression1;
        this.impression2 = impression2;
        this.banner = banner;
        this.duration = host.settings().number("player.seconds", 4);
        this.maxNext = host.settings().integer("player.next", 1);
        this.toggleFavorite = host.settings().flag("player.toggleFavorite", true);
        start(videoPath, bookId);
    }

    private void start(String path, String id) {
        videoPath = path;
        bookId = id;
        position = 0;
        step = 0;
        missing = !DesktopHost.isPlayable(path);
        host.log().line("player: %s book %s (%s)", missing ? "cannot open" : "plays", HostLog.quote(id),
                        HostLog.quote(path));
    }

    /** Pauses or resumes; true when it is paused now. */
    boolean toggle() {
        paused = !paused;
        return paused;
    }

    void tapBanner() {
        if (banner == 0) {
            host.log().line("player: this video has no banner");
            return;
        }
        host.log().line("player: banner tapped -> JNICallBack(%d)", banner);
        host.core().callBack(banner);
    }

    void tick(double dt) {
        if (paused || closed) return;
        position += dt;
        Core core = host.core();
        if (missing) {
            if (step == 0 && reached(0.5)) {
                step = 1;
                host.log().line("player: playback failed -> playError()");
                core.playError();
            } else if (step == 1 && reached(1.0)) {
                close();
            }
            return;
        }
        if (step == 0 && reached(0.5)) {
            step = 1;
            report("impression", impression1);
        }
        if (step == 1 && reached(1.0)) {
            step = 2;
            String author = core.getAuthorDescription();
            host.log().line("player: asked core getAuthorDescription() -> %s", HostLog.quote(author));
            boolean favorite = core.isFavorite();
            host.log().line("player: asked core isFavorite() -> %b", favorite);
            if (toggleFavorite) {
                int size = core.onFavorite(!favorite);
                host.log().line("player: asked core onFavorite(%b) -> %d", !favorite, size);
            }
        }
        if (step == 2 && reached(duration)) {
            step = 3;
            host.log().line("player: book %s ended", HostLog.quote(bookId));
            report("impression", impression2);
            if (nextCount < maxNext) {
                nextCount++;
                String info = core.getNextInfo(1);
                host.log().line("player: asked core getNextInfo(1) -> %s", HostLog.quote(info));
                List<String> parts = DesktopHost.splitInfo(info);
                if (parts.size() == 3 && !parts.get(1).isEmpty() && !parts.get(1).equals(videoPath)) {
                    start(parts.get(1), parts.get(2));
                    return;
                }
            }
            close();
        }
    }

    // Positions add up frame by frame; a step is due within rounding.
    private boolean reached(double time) { return position >= time - 1e-9; }

    private void report(String what, long callback) {
        if (callback == 0) return;
        host.log().line("player: %s report -> JNICallBack(%d)", what, callback);
        host.core().callBack(callback);
    }

    /** Closes the player: the finish callback, once. */
    void close() {
        if (closed) return;
        closed = true;
        host.playerClosed(this);
        host.log().line("player: closed -> JNICallBack(%d)", finish);
        host.core().callBack(finish);
    }
}
