package jp.tappolino.host;

import java.util.Arrays;
import java.util.concurrent.ConcurrentLinkedQueue;

/**
 * Frame times of the frame loop (--stats): the engine's step, the render of
 * the frame and the window's drawing of it, as percentiles, with the frames
 * shown per second of wall time. Printed every few seconds and at the end.
 */
final class FrameStats {
    private static final long REPORT_NANOS = 5_000_000_000L;

    /** Durations in nanoseconds, kept since the last report. */
    private static final class Series {
        private long[] values = new long[512];
        private int count;

        void add(long nanos) {
            if (count == values.length) values = Arrays.copyOf(values, count * 2);
            values[count++] = nanos;
        }

        String describe(String name) {
            if (count == 0) return name + " -";
            long[] sorted = Arrays.copyOf(values, count);
            Arrays.sort(sorted);
            return String.format("%s p50 %.2f p95 %.2f p99 %.2f max %.2f ms", name, ms(at(sorted, 0.50)),
                                 ms(at(sorted, 0.95)), ms(at(sorted, 0.99)), ms(sorted[count - 1]));
        }

        void clear() { count = 0; }

        private static long at(long[] sorted, double share) {
            return sorted[Math.min(sorted.length - 1, (int) Math.ceil(share * sorted.length) - 1)];
        }

        private static double ms(long nanos) { return nanos / 1e6; }
    }

    private final HostLog log;
    private final Series step = new Series(), render = new Series(), present = new Series();
    // The window's drawing happens on the toolkit's thread.
    private final ConcurrentLinkedQueue<Long> painted = new ConcurrentLinkedQueue<>();
    private long since = System.nanoTime();
    private int frames, shown;

    FrameStats(HostLog log) { this.log = log; }

    /** One frame of the loop; `renderNanos` below 0 when nothing was rendered. */
    void frame(long stepNanos, long renderNanos, boolean wasShown) {
        step.add(stepNanos);
        if (renderNanos >= 0) render.add(renderNanos);
        frames++;
        if (wasShown) shown++;
        if (System.nanoTime() - since >= REPORT_NANOS) report();
    }

    /** The window drew a frame (any thread). */
    void painted(long nanos) { painted.add(nanos); }

    void report() {
        for (Long nanos; (nanos = painted.poll()) != null;) present.add(nanos);
        double seconds = (System.nanoTime() - since) / 1e9;
        log.line("stats: %d frames in %.1f s, %.1f shown a second; %s; %s; %s", frames, seconds,
                 seconds > 0 ? shown / seconds : 0.0, step.describe("step"), render.describe("render"),
                 present.describe("present"));
        step.clear();
        render.clear();
        present.clear();
        frames = 0;
        shown = 0;
        since = System.nanoTime();
    }
}
