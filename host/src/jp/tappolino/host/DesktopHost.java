package jp.tappolino.host;

import java.io.BufferedReader;
import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Deque;
import java.util.Iterator;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentLinkedQueue;

/**
 * The desktop stand-in for the Android host activity: runs the engine's frame
 * loop at 60 frames a second and answers every host method as a device would,
 * with simulated players, scripted alerts and logged indicators, browser,
 * analytics and clipboard. Everything it is asked and answers goes to the log.
 * Where there is a display it shows the frames in a window ({@link HostWindow});
 * with or without one it takes commands from the console and from a script,
 * the script's in the app's time so that a walk through the app is the same
 * every run. All core calls happen on the thread of the frame loop, the
 * engine's thread.
 */
public final class DesktopHost {
    static final double FRAME = 1.0 / 60;
    private static final long FRAME_NANOS = 1_000_000_000L / 60;

    /** Command-line options. */
    public static final class Options {
        public static final String USAGE =
            "options: [--settings FILE] [--set KEY=VALUE]... [--seconds N] [--frames N] [--unpaced] [--library PATH]\n"
            + "         [--window | --headless] [--scale F] [--script FILE] [--stats]\n"
            + "  --seconds N, --frames N: stop after N seconds or frames of the app's time\n"
            + "  --unpaced: run the frames as fast as they come instead of 60 a second\n"
            + "  --window: show the frames in a window (the default where there is a display); --headless: never\n"
            + "  --scale F: the window's size times F (default: the largest up to 1 that fits the screen)\n"
            + "  --script FILE: run the commands of FILE, one a line, in the app's time (# starts a comment)\n"
            + "  --stats: print frame-time percentiles (step, render, present) and the frames shown a second";
        public Path settingsFile;
        public Path script;
        public boolean window;
        public boolean headless;
        public double scale = -1;
        public final List<String> overrides = new ArrayList<>();
        public double seconds = -1;
        public long frames = -1;
        public String library;
        public boolean unpaced;
        public boolean stats;

        public static Options parse(String[] args) {
            Options o = new Options();
            for (int i = 0; i < args.length; i++) {
                String arg = args[i];
                if (arg.equals("--unpaced") || arg.equals("--window") || arg.equals("--headless") || arg.equals("--stats")) {
                    o.unpaced |= arg.equals("--unpaced");
                    o.stats |= arg.equals("--stats");
                    o.window |= arg.equals("--window");
                    o.headless |= arg.equals("--headless");
                    if (o.window && o.headless) throw new IllegalArgumentException("--window and --headless exclude each other");
                    continue;
                }
                String value = i + 1 < args.length ? args[i + 1] : null;
                switch (arg) {
                    case "--settings" -> o.settingsFile = Path.of(need(arg, value));
                    case "--set" -> {
                        String pair = need(arg, value);
                        if (!pair.contains("=")) throw new IllegalArgumentException("--set needs KEY=VALUE: " + pair);
                        o.overrides.add(pair);
                    }
                    case "--seconds" -> o.seconds = positive(arg, need(arg, value));
                    case "--frames" -> o.frames = (long) positive(arg, need(arg, value));
                    case "--library" -> o.library = need(arg, value);
                    case "--scale" -> o.scale = positive(arg, need(arg, value));
                    case "--script" -> o.script = Path.of(need(arg, value));
                    default -> throw new IllegalArgumentException("unknown option " + arg);
                }
                i++;
            }
            return o;
        }

        private static String need(String option, String value) {
            if (value == null) throw new IllegalArgumentException(option + " needs a value");
            return value;
        }

        private static double positive(String option, String value) {
            try {
                double n = Double.parseDouble(value);
                if (n > 0) return n;
            } catch (NumberFormatException ignored) {
                // answered below
            }
            throw new IllegalArgumentException(option + " needs a positive number: " + value);
        }
    }

    /** Work for the engine's thread at a host time. */
    private record Scheduled(double time, Runnable work) {}

    /** A dialog that waits for a button press. */
    private record Alert(String title, List<String> buttons, long callback) {}

    /** A command line and where it came from ("console", "script FILE:LINE"). */
    private record Line(String where, String text) {}

    /** A touch that moves along a straight line, one step a frame, then lifts. */
    private final class Drag {
        final float x1, y1, x2, y2;
        final int steps;
        int step;

        Drag(float x1, float y1, float x2, float y2, int steps) {
            this.x1 = x1;
            this.y1 = y1;
            this.x2 = x2;
            this.y2 = y2;
            this.steps = steps;
            core.touchBegan(0, x1, y1);
        }

        /** One frame on; true once the touch has lifted. */
        boolean advance() {
            step++;
            float t = (float) step / steps;
            core.touchMoved(0, x1 + (x2 - x1) * t, y1 + (y2 - y1) * t);
            if (step < steps) return false;
            core.touchEnded(0, x2, y2);
            return true;
        }
    }

    /**
     * Where commands come from: the console or a script. Each source waits
     * on its own "wait" and "drag", counted in frames of the app's time.
     */
    private final class Source {
        final Deque<Line> pending = new ArrayDeque<>();
        long resumeAt;
        Drag drag;
        /** Said once when all is done; null: never. */
        String doneMessage;

        Source(String doneMessage) { this.doneMessage = doneMessage; }

        void run() {
            if (drag != null && drag.advance()) drag = null;
            while (running && drag == null && frames >= resumeAt && !pending.isEmpty()) runLine(pending.poll(), this);
            if (doneMessage != null && pending.isEmpty() && drag == null && frames >= resumeAt) {
                log.line("%s", doneMessage);
                doneMessage = null;
            }
        }
    }

    private final Options options;
    private final Core core;
    private final HostSettings settings = new HostSettings();
    private final HostLog log = new HostLog(this::now);
    private final List<Scheduled> timeline = new ArrayList<>();
    private final ConcurrentLinkedQueue<String> commands = new ConcurrentLinkedQueue<>();
    /** Work from the window's input, for the engine's thread. */
    private final ConcurrentLinkedQueue<Runnable> windowInput = new ConcurrentLinkedQueue<>();
    private final Source console = new Source(null);
    private Source script;
    private HostWindow window;
    private boolean windowRenderRefused;
    private FrameStats stats;
    private int[] statsPixels;
    private String stopReason = "the host finished the app";
    private final Deque<Alert> openAlerts = new ArrayDeque<>();
    private final Deque<Integer> scriptedAnswers = new ArrayDeque<>();
    private long frames;
    private boolean running = true;
    private Scheduled openingEnd;
    private BookPlayer player;
    private boolean loading;
    private boolean startLoading;
    private String clipboard = "";
    private String storageRoot;

    public DesktopHost(Options options, Core core) {
        this.options = options;
        this.core = core;
    }

    double now() { return frames * FRAME; }

    Core core() { return core; }

    HostLog log() { return log; }

    HostSettings settings() { return settings; }

    /** Loads the library, launches the app and runs frames until the app or the limit ends them; the exit code. */
    public int run(Runnable loadLibrary) {
        try {
            if (options.settingsFile != null) settings.load(options.settingsFile);
            for (String pair : options.overrides) {
                int eq = pair.indexOf('=');
                settings.set(pair.substring(0, eq), pair.substring(eq + 1));
            }
            for (String answer : settings.text("alert.answers", "").split(",")) {
                if (!answer.isBlank()) scriptedAnswers.add(Integer.parseInt(answer.trim()));
            }
        } catch (IOException | IllegalArgumentException e) {
            log.line("cannot read the settings: %s", e.getMessage());
            return 2;
        }
        if (options.script != null) {
            try {
                script = readScript(options.script);
            } catch (IOException e) {
                log.line("cannot read the script %s: %s", HostLog.quote(options.script.toString()), e.getMessage());
                return 2;
            }
        }
        log.line("desktop host starting%s", options.settingsFile != null ? " with " + options.settingsFile : "");
        try {
            loadLibrary.run();
        } catch (UnsatisfiedLinkError e) {
            log.line("cannot load the native library: %s", e.getMessage());
            return 1;
        }
        log.line("native library loaded");
        for (Map.Entry<String, String> e : settings.buildSettings().entrySet()) {
            boolean done = core.overrideBuildSetting(e.getKey(), e.getValue());
            log.line("build setting %s = %s -> %s", e.getKey(), HostLog.quote(e.getValue()), done ? "set" : "refused");
        }
        boolean tablet = settings.flag("device.tablet", false);
        int width = settings.integer("window.width", tablet ? 2048 : 1920);
        int height = settings.integer("window.height", tablet ? 1536 : 1080);
        if (!openWindow(width, height)) return 1;
        if (options.stats) {
            stats = new FrameStats(log);
            if (window != null) {
                window.setPaintListener(stats::painted);
            } else {
                statsPixels = new int[width * height];
            }
        }
        log.line("launch with a window of %d x %d", width, height);
        boolean launched = core.launch(width, height);
        log.line("launch -> %s", launched ? "ok" : "failed");
        startCommandReader();

        long next = System.nanoTime();
        String reason = null;
        while (running) {
            runCommands();
            if (!running) break;
            // The player first, for the frame that has passed: one started
            // below plays from the next frame on.
            if (player != null) player.tick(FRAME);
            runDue();
            long stepStart = System.nanoTime();
            boolean alive = core.frame((float) FRAME);
            long renderStart = System.nanoTime();
            frames++;
            boolean shown = false;
            if (window != null && alive) {
                shown = window.present();
                if (!shown && !windowRenderRefused) {
                    windowRenderRefused = true;
                    log.line("the core did not render the frame into the window");
                }
            } else if (stats != null && alive) {
                // Without a window the frame is rendered all the same, so that its cost is measured.
                core.renderFrame(statsPixels, width, height);
            }
            if (stats != null) stats.frame(renderStart - stepStart, alive ? System.nanoTime() - renderStart : -1, shown);
            if (!alive) {
                reason = "the engine ended";
                break;
            }
            if ((options.seconds > 0 && now() >= options.seconds - 1e-9) || (options.frames > 0 && frames >= options.frames)) {
                reason = "the time limit was reached";
                break;
            }
            if (options.unpaced) continue;
            next += FRAME_NANOS;
            long wait = next - System.nanoTime();
            if (wait > 0) {
                sleepNanos(wait);
            } else if (wait < -250_000_000L) {
                next = System.nanoTime();  // far behind: do not race to catch up
            }
        }
        if (reason == null) reason = stopReason;
        if (stats != null) stats.report();
        if (window != null) window.close();
        log.line("stopped after %d frames: %s", frames, reason);
        return 0;
    }

    /** Opens the window where there is a display or it was asked for; false when asked for and impossible. */
    private boolean openWindow(int width, int height) {
        if (options.headless || (!options.window && !hasDisplay())) {
            log.line("no window%s: for pictures, type shot FILE on the console or run commands from a file"
                         + " with --script FILE", options.headless ? " (--headless)" : " (no display)");
            return true;
        }
        try {
            HostWindow.Input input = new HostWindow.Input() {
                @Override public void touch(String phase, float x, float y) { windowTouch(phase, x, y); }
                @Override public void back() {
                    log.line("window: back key");
                    core.backKey();
                }
                @Override public void close() {
                    log.line("window: closed");
                    stopReason = "the window was closed";
                    running = false;
                }
            };
            window = HostWindow.open(core, width, height, options.scale, input, windowInput::add);
            log.line("window of %d x %d at scale %s, the frame at %s on the screen", width, height,
                     trimmed(window.scale()), window.frameOnScreen());
            return true;
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            log.line("cannot open a window: interrupted");
        } catch (RuntimeException | Error e) {
            // A display that cannot be reached, or a Java runtime without
            // the window toolkit's libraries.
            log.line("cannot open a window: %s%s", e,
                     e instanceof LinkageError ? " (the window needs the full Java runtime, e.g. openjdk-17-jre)" : "");
        }
        if (options.window) return false;
        log.line("running without a window");
        return true;
    }

    private static boolean hasDisplay() {
        String display = System.getenv("DISPLAY");
        return display != null && !display.isEmpty() && HostWindow.displayAvailable();
    }

    private static String trimmed(double n) {
        return n == Math.rint(n) ? String.valueOf((long) n) : String.format("%.3f", n);
    }

    private void windowTouch(String phase, float x, float y) {
        switch (phase) {
            case "down" -> {
                log.line("window: touch down at %.0f, %.0f", x, y);
                core.touchBegan(0, x, y);
            }
            case "move" -> core.touchMoved(0, x, y);
            case "up" -> {
                log.line("window: touch up at %.0f, %.0f", x, y);
                core.touchEnded(0, x, y);
            }
            default -> {
                log.line("window: the touch left the window at %.0f, %.0f; cancelled", x, y);
                core.touchCancelled(0, x, y);
            }
        }
    }

    private Source readScript(Path file) throws IOException {
        Source source = new Source("script " + file + " done");
        List<String> lines = Files.readAllLines(file, StandardCharsets.UTF_8);
        for (int i = 0; i < lines.size(); i++) {
            String text = lines.get(i).trim();
            if (!text.isEmpty() && !text.startsWith("#")) source.pending.add(new Line("script " + file + ":" + (i + 1), text));
        }
        return source;
    }

    private static void sleepNanos(long nanos) {
        try {
            Thread.sleep(nanos / 1_000_000, (int) (nanos % 1_000_000));
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    void schedule(double delay, Runnable work) {
        timeline.add(new Scheduled(now() + delay, work));
    }

    private void runDue() {
        double t = now() + 1e-9;
        List<Scheduled> due = new ArrayList<>();
        for (Iterator<Scheduled> it = timeline.iterator(); it.hasNext();) {
            Scheduled s = it.next();
            if (s.time() <= t) {
                due.add(s);
                it.remove();
            }
        }
        for (Scheduled s : due) s.work().run();
    }

    // --- Console commands, read on their own thread, run on the engine's ---

    private void startCommandReader() {
        Thread reader = new Thread(() -> {
            try (BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8))) {
                for (String line; (line = in.readLine()) != null;) {
                    if (!line.isBlank()) commands.add(line.trim());
                }
            } catch (IOException ignored) {
                // no console: nothing to read
            }
        }, "host-console");
        reader.setDaemon(true);
        reader.start();
    }

    private void runCommands() {
        for (Runnable work; (work = windowInput.poll()) != null;) work.run();
        for (String line; (line = commands.poll()) != null;) console.pending.add(new Line("console", line));
        if (script != null) script.run();
        console.run();
    }

    private void runLine(Line line, Source source) {
        try {
            runCommand(HostCommand.parse(line.text()), source);
        } catch (RuntimeException e) {
            log.line("%s: %s: %s", line.where(), HostLog.quote(line.text()), e.getMessage());
        }
    }

    /** Whole frames of the app's time. */
    private static int framesOf(double seconds) { return (int) Math.min(Integer.MAX_VALUE, Math.round(seconds / FRAME)); }

    private void runCommand(HostCommand c, Source source) {
        switch (c.name()) {
            case "tap" -> {
                float x = (float) c.number(0), y = (float) c.number(1);
                log.line("command: tap at %.0f, %.0f", x, y);
                core.touchBegan(0, x, y);
                core.touchEnded(0, x, y);
            }
            case "down" -> core.touchBegan(0, (float) c.number(0), (float) c.number(1));
            case "move" -> core.touchMoved(0, (float) c.number(0), (float) c.number(1));
            case "up" -> core.touchEnded(0, (float) c.number(0), (float) c.number(1));
            case "drag" -> {
                int steps = Math.max(1, framesOf(c.count() > 4 ? c.number(4) : DRAG_SECONDS));
                log.line("command: drag from %.0f, %.0f to %.0f, %.0f in %d frames", c.number(0), c.number(1),
                         c.number(2), c.number(3), steps);
                source.drag = new Drag((float) c.number(0), (float) c.number(1), (float) c.number(2),
                                       (float) c.number(3), steps);
            }
            case "back" -> {
                log.line("command: back key");
                core.backKey();
            }
            case "pause" -> {
                log.line("command: the app goes to the background");
                core.pause();
            }
            case "resume" -> {
                log.line("command: the app comes back");
                core.resume();
            }
            case "answer" -> {
                Alert alert = openAlerts.peekFirst();
                if (alert == null) {
                    log.line("command: no alert is open");
                } else {
                    pressButton(alert, (int) c.number(0));
                }
            }
            case "banner" -> {
                if (player != null) player.tapBanner();
                else log.line("command: no video plays");
            }
            case "wait" -> source.resumeAt = frames + framesOf(c.number(0));
            case "shot" -> log.line("command: shot %s -> %s", HostLog.quote(c.file()),
                                    core.saveFrame(c.file()) ? "written" : "cannot be written");
            case "tree" -> log.block("command: scene tree", core.sceneTree());
            case "link" -> log.line("command: link %s -> %s", HostLog.quote(c.file()), core.followLink(c.file()));
            case "quit" -> {
                log.line("command: quit");
                running = false;
            }
            default -> throw new IllegalStateException("no handler for " + c.name());
        }
    }

    /** A drag without its time lasts this long. */
    private static final double DRAG_SECONDS = 0.25;

    // --- Host methods ---

    public void playVideo(String videoPath, String bookId, long finish, String source, int favorite,
                          long impression1, long impression2, String movieBannerUrl, String movieAdUrl,
                          long movieBanner, boolean movieAdActive, boolean announcement) {
        log.line("asked playVideo(path=%s, book=%s, finish=%d, source=%s, favorite=%d, impressions=%d/%d,"
                     + " banner=%s, ad=%s, bannerCallback=%d, adActive=%b, announcement=%b)",
                 HostLog.quote(videoPath), HostLog.quote(bookId), finish, HostLog.quote(source), favorite, impression1,
                 impression2, HostLog.quote(movieBannerUrl), HostLog.quote(movieAdUrl), movieBanner, movieAdActive,
                 announcement);
        if (player != null) {
            log.line("a video already plays; the new one replaces it");
            player.close();
        }
        player = new BookPlayer(this, videoPath, bookId, finish, impression1, impression2, movieBanner);
    }

    void playerClosed(BookPlayer closed) {
        if (player == closed) player = null;
    }

    public void playOpeningVideo(String fileName, long end) {
        double seconds = settings.number("movie.seconds", 3);
        log.line("asked playOpeningVideo(%s, end=%d) -> plays for %.1f s", HostLog.quote(fileName), end, seconds);
        if (openingEnd != null) timeline.remove(openingEnd);
        Scheduled s = new Scheduled(now() + seconds, () -> {
            openingEnd = null;
            log.line("opening movie ended -> JNICallBack(%d)", end);
            core.callBack(end);
        });
        openingEnd = s;
        timeline.add(s);
    }

    public void pauseOpeningVideo() {
        log.line("asked pauseOpeningVideo() -> %s", openingEnd != null ? "movie paused" : "no movie plays");
        if (openingEnd != null) timeline.remove(openingEnd);
        openingEnd = null;
    }

    public void showStartLoadingAnimation(int firstLaunch) {
        startLoading = true;
        log.line("asked showStartLoadingAnimation(%d) -> start-up animation shown", firstLaunch);
    }

    public void removeStartLoadingAnimation() {
        log.line("asked removeStartLoadingAnimation() -> %s", startLoading ? "removed" : "none was shown");
        startLoading = false;
    }

    public void showLoading() {
        log.line("asked showLoading() -> busy indicator shown");
        loading = true;
    }

    public void removeLoading() {
        log.line("asked removeLoading() -> %s", loading ? "busy indicator removed" : "none was shown");
        loading = false;
    }

    public void openBrowser(String url) { log.line("asked openBrowser(%s) -> opened outside the app", HostLog.quote(url)); }

    public void sendAnalyticsEvent(String screenName) {
        log.line("asked sendAnalyticsEvent(screen=%s) -> recorded", HostLog.quote(screenName));
    }

    public void sendAnalyticsEvent(String category, String action, String label, long value) {
        log.line("asked sendAnalyticsEvent(category=%s, action=%s, label=%s, value=%d) -> recorded",
                 HostLog.quote(category), HostLog.quote(action), HostLog.quote(label), value);
    }

    public String getDeviceUUID() { return answer("getDeviceUUID", settings.text("device.uuid", "0f3a6c2e9b4d4e71")); }

    public String getDeviceName() { return answer("getDeviceName", settings.text("device.name", "Desktop host")); }

    public String getUserAdID() {
        return answer("getUserAdID", settings.text("device.adId", "38400000-8cf0-11bd-b23e-10b96e40000d"));
    }

    public boolean isTabletNonRetina() { return answer("isTabletNonRetina", settings.flag("device.tabletNonRetina", false)); }

    public boolean isTablet() { return answer("isTablet", settings.flag("device.tablet", false)); }

    public String getCacheFileRoot() {
        if (storageRoot == null) storageRoot = chooseStorageRoot();
        return answer("getCacheFileRoot", storageRoot);
    }

    private String chooseStorageRoot() {
        String root = settings.text("storage.root", "");
        if (root.isEmpty()) {
            String data = System.getenv("XDG_DATA_HOME");
            if (data == null || data.isEmpty()) data = System.getProperty("user.home") + "/.local/share";
            root = data + "/tappolino-host/storage";
        }
        File folder = new File(root);
        if (!folder.isDirectory() && !folder.mkdirs()) {
            log.line("cannot create the storage folder %s; answering the empty text", HostLog.quote(root));
            return "";
        }
        return root.endsWith("/") ? root : root + "/";
    }

    private String answer(String method, String value) {
        log.line("asked %s() -> %s", method, HostLog.quote(value));
        return value;
    }

    private boolean answer(String method, boolean value) {
        log.line("asked %s() -> %b", method, value);
        return value;
    }

    public void showAlert(String title, String message, String firstButton, String secondButton, long callback) {
        log.line("asked showAlert(title=%s, message=%s, buttons=%s/%s, callback=%d)", HostLog.quote(title),
                 HostLog.quote(message), HostLog.quote(firstButton), HostLog.quote(secondButton), callback);
        List<String> buttons = secondButton == null || secondButton.isEmpty() ? List.of(firstButton)
                                                                             : List.of(firstButton, secondButton);
        openAlert(new Alert(title, buttons, callback));
    }

    public void showMaintenanceAlert(String title, String message, String button, long callback) {
        log.line("asked showMaintenanceAlert(title=%s, message=%s, button=%s, callback=%d)", HostLog.quote(title),
                 HostLog.quote(message), HostLog.quote(button), callback);
        openAlert(new Alert(title, List.of(button), callback));
    }

    private void openAlert(Alert alert) {
        openAlerts.addLast(alert);
        if (settings.flag("alert.manual", false)) {
            log.line("alert %s waits for the console: answer N", HostLog.quote(alert.title()));
            return;
        }
        int button = scriptedAnswers.isEmpty() ? settings.integer("alert.default", 0) : scriptedAnswers.poll();
        schedule(settings.number("alert.delay", 1.0), () -> pressButton(alert, button));
    }

    private void pressButton(Alert alert, int button) {
        if (!openAlerts.remove(alert)) return;  // already answered
        if (button < 0 || button >= alert.buttons().size()) {
            log.line("alert %s has no button %d; pressing the first", HostLog.quote(alert.title()), button);
            button = 0;
        }
        log.line("alert %s: pressed button %d %s -> JNICallBackInt(%d, %d)", HostLog.quote(alert.title()), button,
                 HostLog.quote(alert.buttons().get(button)), alert.callback(), button);
        core.callBackInt(alert.callback(), button);
    }

    public void finishApp() {
        log.line("asked finishApp() -> the activity finishes");
        running = false;
    }

    public void suspendResumeVideo() {
        if (player == null) {
            log.line("asked suspendResumeVideo() -> no video plays");
        } else {
            log.line("asked suspendResumeVideo() -> video %s", player.toggle() ? "paused" : "resumed");
        }
    }

    public void copyString(String text) {
        clipboard = text == null ? "" : text;
        log.line("asked copyString(%s) -> on the clipboard", HostLog.quote(clipboard));
    }

    public void showMessageBox(String title, String text) {
        log.line("message box (title %s): %s -> shown", HostLog.quote(title), HostLog.quote(text));
    }

    /** A file's existence as the player checks it. */
    static boolean isPlayable(String path) { return path != null && new File(path).isFile(); }

    static List<String> splitInfo(String info) { return info == null ? List.of() : Arrays.asList(info.split(",", -1)); }
}
