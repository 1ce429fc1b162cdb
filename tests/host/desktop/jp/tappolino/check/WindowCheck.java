package jp.tappolino.check;

import java.awt.Rectangle;
import java.awt.Robot;
import java.awt.image.BufferedImage;
import java.io.File;
import javax.imageio.ImageIO;

/**
 * Reads a window's pixels back from the X server and compares their colour
 * with a frame the core wrote as PNG. Arguments: the frame's left and top on
 * the screen, the PNG. Prints "match" (exit 0) or the first difference
 * (exit 1); exit 2 when the screen or the file cannot be read.
 */
public final class WindowCheck {
    private WindowCheck() {}

    public static void main(String[] args) throws Exception {
        int left = Integer.parseInt(args[0]), top = Integer.parseInt(args[1]);
        BufferedImage frame = ImageIO.read(new File(args[2]));
        if (frame == null) {
            System.out.println("cannot read " + args[2]);
            System.exit(2);
        }
        int w = frame.getWidth(), h = frame.getHeight();
        BufferedImage screen = new Robot().createScreenCapture(new Rectangle(left, top, w, h));
        long differing = 0;
        String first = null;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                int shown = screen.getRGB(x, y) & 0xFFFFFF, rendered = frame.getRGB(x, y) & 0xFFFFFF;
                if (shown == rendered) continue;
                if (differing++ == 0) first = String.format("at %d, %d the window shows %06x, the frame %06x", x, y, shown, rendered);
            }
        }
        if (differing == 0) {
            System.out.println("match: " + w + " x " + h);
            System.exit(0);
        }
        System.out.println(differing + " pixels differ; first " + first);
        System.exit(1);
    }
}
