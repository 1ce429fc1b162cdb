package jp.tappolino.check;

import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import javax.imageio.ImageIO;
import jp.tappolino.host.Core;
import jp.tappolino.host.DesktopHost;

/**
 * Runs the desktop host on a core that renders a fixed picture whose red,
 * green and blue differ at every pixel, so that a window that shows the
 * frames with the colours in another order, shifted or scaled is told apart
 * from one that shows them as they are. "shot" writes the same picture; the
 * touches and back keys it is given are printed ("core <- ...").
 * Arguments: the host's options.
 */
public final class PatternCore implements Core {
    private PatternCore() {}

    public static void main(String[] args) {
        System.exit(new DesktopHost(DesktopHost.Options.parse(args), new PatternCore()).run(() -> {}));
    }

    private int width, height;

    private static int colour(int x, int y) { return (x & 0xff) << 16 | (y & 0xff) << 8 | ((x >> 8) * 64 + (y >> 8) * 16 + 5); }

    @Override public boolean renderFrame(int[] pixels, int w, int h) {
        if (w != width || h != height || pixels.length < w * h) return false;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) pixels[y * w + x] = colour(x, y);
        return true;
    }

    @Override public boolean saveFrame(String path) {
        BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) image.setRGB(x, y, colour(x, y));
        try {
            return ImageIO.write(image, "png", new File(path));
        } catch (IOException e) {
            return false;
        }
    }

    @Override public boolean launch(int w, int h) {
        width = w;
        height = h;
        return true;
    }

    @Override public String sceneTree() { return "Scene\n"; }
    @Override public boolean overrideBuildSetting(String name, String value) { return true; }
    @Override public boolean frame(float dt) { return true; }
    @Override public void touchBegan(int id, float x, float y) { print("touchBegan", id, x, y); }
    @Override public void touchMoved(int id, float x, float y) { print("touchMoved", id, x, y); }
    @Override public void touchEnded(int id, float x, float y) { print("touchEnded", id, x, y); }
    @Override public void touchCancelled(int id, float x, float y) { print("touchCancelled", id, x, y); }
    @Override public void backKey() { System.out.println("core <- backKey()"); }

    private static void print(String name, int id, float x, float y) {
        System.out.printf("core <- %s(%d, %.0f, %.0f)%n", name, id, x, y);
    }
    @Override public void pause() {}
    @Override public void resume() {}
    @Override public void callBack(long callback) {}
    @Override public void callBackInt(long callback, int i) {}
    @Override public void playError() {}
    @Override public String getNextInfo(int step) { return ""; }
    @Override public String getAuthorDescription() { return ""; }
    @Override public boolean isFavorite() { return false; }
    @Override public int onFavorite(boolean on) { return 0; }
}
