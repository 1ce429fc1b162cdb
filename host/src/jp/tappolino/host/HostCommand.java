package jp.tappolino.host;

import java.util.LinkedHashMap;
import java.util.Map;

/**
 * One console or script command, parsed: its name, its numbers and, for
 * "shot", the file (the rest of the line, so it may hold spaces). A line that
 * is no command is refused with a one-line reason.
 */
record HostCommand(String name, double[] numbers, String file) {
    /** Each command with its arguments; "[ARG]" is optional, FILE and TEXT are the rest of the line, N a whole number. */
    private static final Map<String, String> USAGES = new LinkedHashMap<>();
    static {
        for (String usage : new String[] {
                 "tap X Y", "down X Y", "move X Y", "up X Y", "drag X1 Y1 X2 Y2 [SECONDS]", "back", "pause", "resume",
                 "answer N", "banner", "wait SECONDS", "shot FILE", "tree", "link TEXT", "quit"}) {
            USAGES.put(usage.split(" ", 2)[0], usage);
        }
    }

    static final String SUMMARY = String.join(" | ", USAGES.values());

    /** The number of argument i. */
    double number(int i) { return numbers[i]; }

    /** How many numbers were given. */
    int count() { return numbers.length; }

    /** Parses a line (not blank); IllegalArgumentException with a one-line reason for anything else. */
    static HostCommand parse(String line) {
        String[] words = line.trim().split("\\s+");
        String usage = USAGES.get(words[0]);
        if (usage == null) throw new IllegalArgumentException("unknown command; commands: " + SUMMARY);
        String[] params = usage.split(" ");
        if (params.length == 2 && (params[1].equals("FILE") || params[1].equals("TEXT"))) {
            String file = line.trim().substring(words[0].length()).trim();
            if (file.isEmpty()) throw new IllegalArgumentException("usage: " + usage);
            return new HostCommand(words[0], new double[0], file);
        }
        int required = 0;
        while (required + 1 < params.length && !params[required + 1].startsWith("[")) required++;
        int given = words.length - 1;
        if (given < required || given > params.length - 1) throw new IllegalArgumentException("usage: " + usage);
        double[] numbers = new double[given];
        for (int i = 0; i < given; i++) {
            String param = params[i + 1].replaceAll("[\\[\\]]", "");
            numbers[i] = number(param, words[i + 1], usage);
        }
        return new HostCommand(words[0], numbers, null);
    }

    private static double number(String param, String word, String usage) {
        double n;
        try {
            n = Double.parseDouble(word);
        } catch (NumberFormatException e) {
            n = Double.NaN;
        }
        boolean whole = param.equals("N");
        boolean time = param.equals("SECONDS");
        if (!Double.isFinite(n) || (whole && n != Math.rint(n)) || (time && n < 0)) {
            String kind = whole ? "a whole number" : time ? "a number of seconds, 0 or more" : "a number";
            throw new IllegalArgumentException(param + " must be " + kind + ", not " + HostLog.quote(word)
                                               + "; usage: " + usage);
        }
        return n;
    }
}
