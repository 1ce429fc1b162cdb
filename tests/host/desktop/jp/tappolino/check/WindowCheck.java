package jp.tappolino.check;

import java.awt.Rectangle;
import java.awt.Robot;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import javax.imageio.ImageIO;

/**
 * Reads a window's pixels back from the X server and compares their colour
 * with a frame the core wrote as PNG. Arguments: the frame's left and top on
 * the screen, the PNG, and how many times to look (a quarter of a second
 * apart: the window may not have been drawn yet). Prints "match" (exit 0) or
 * the first difference (exit 1); exit 2 when the file cannot be read.
 */
public final class WindowCheck {
    private static final long RETRY_MILLIS = 250;

    private WindowCheck() {}

    public static void main(String[] args) throws Exception {
        int left = Integer.parseInt(args[0]), top = Integer.parseInt(args[1]);
        int tries = args.length > 3 ? Integer.parseInt(args[3]) : 1;
        BufferedImage frame;
        try {
            frame = ImageIO.read(new File(args[2]));
        } catch (IOException e) {
            frame = null;
        }
        if (frame == null) {
            System.out.println("cannot read " + args[2]);
            System.exit(2);
        }
        int w = frame.getWidth(), h = frame.getHeight();
        Robot robot = new Robot();
        String difference = null;
        for (int attempt = 1; attempt <= tries; attempt++) {
            if (attempt > 1) Thread.sleep(RETRY_MILLIS);
            difference = difference(robot.createScreenCapture(new Rectangle(left, top, w, h)), frame);
            if (difference == null) {
                System.out.println("match: " + w + " x " + h);
                System.exit(0);
            }
        }
        System.out.println(difference);
        System.exit(1);
    }

    /** Null when the colours are the same everywhere; else how many differ and the first. */
    private static String difference(BufferedImage screen, BufferedImage frame) {
        long differing = 0;
        String first = null;
        for (int y = 0; y < frame.getHeight(); y++) {
            for (int x = 0; x < frame.getWidth(); x++) {
                int shown = screen.getRGB(x, y) & 0xFFFFFF, rendered = frame.getRGB(x, y) & 0xFFFFFF;
                if (shown == rendered) continue;
                if (differing++ == 0) first = String.format("at %d, %d the window shows %06x, the frame %06x", x, y, shown, rendered);
            }
        }
        return differing == 0 ? null : differing + " pixels differ; first " + first;
    }
}
