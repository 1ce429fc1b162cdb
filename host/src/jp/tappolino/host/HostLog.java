package jp.tappolino.host;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.function.DoubleSupplier;

/** The readable log of the desktop host: one line per question, answer or event, with the host's time. */
final class HostLog {
    private final PrintStream out =
        new PrintStream(new FileOutputStream(FileDescriptor.out), true, StandardCharsets.UTF_8);
    private final DoubleSupplier clock;

    HostLog(DoubleSupplier clock) { this.clock = clock; }

    void line(String format, Object... args) {
        out.printf("[host %8.3f] %s%n", clock.getAsDouble(), String.format(format, args));
        out.flush();
    }

    /** A line, then a text of several lines as it is, each on its own line. */
    void block(String title, String text) {
        line("%s:", title);
        out.print(text == null || text.isEmpty() || text.endsWith("\n") ? text : text + "\n");
        out.flush();
    }

    /** A text as the log shows it: quoted, with line breaks escaped; null as null. */
    static String quote(String text) {
        if (text == null) return "null";
        return '"' + text.replace("\\", "\\\\").replace("\n", "\\n").replace("\"", "\\\"") + '"';
    }
}
