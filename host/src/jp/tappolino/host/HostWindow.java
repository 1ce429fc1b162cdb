package jp.tappolino.host;

import java.awt.Dimension;
import java.awt.Graphics;
import java.awt.Graphics2D;
import java.awt.GraphicsEnvironment;
import java.awt.Point;
import java.awt.Rectangle;
import java.awt.RenderingHints;
import java.awt.event.ActionEvent;
import java.awt.event.KeyEvent;
import java.awt.event.MouseAdapter;
import java.awt.event.MouseEvent;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.awt.image.BufferedImage;
import java.util.function.LongConsumer;
import java.awt.image.DataBufferInt;
import java.lang.reflect.InvocationTargetException;
import java.util.concurrent.Executor;
import javax.swing.AbstractAction;
import javax.swing.JComponent;
import javax.swing.JFrame;
import javax.swing.JPanel;
import javax.swing.KeyStroke;
import javax.swing.SwingUtilities;
import javax.swing.WindowConstants;

/**
 * The device's surface on the desktop: a window that shows every frame the
 * core renders and turns the mouse into one touch (press, drag, release;
 * leaving the window cancels it), Escape and Backspace into the back key and
 * closing the window into quitting. The core renders straight into the int
 * pixels of the window's image; Swing only draws that image. Input is
 * handed to the engine's thread through `engine`; only this class touches
 * the window toolkit, so a headless host never loads it.
 */
final class HostWindow {
    /** What the window asks of the host, on the engine's thread. */
    interface Input {
        void touch(String phase, float x, float y);
        void back();
        void close();
    }

    private final Core core;
    private final int width, height;
    private final double scale;
    private final BufferedImage image;
    private final int[] pixels;
    private final Object frameLock = new Object();
    private volatile LongConsumer paintListener;
    private JFrame frame;
    private JPanel surface;

    private HostWindow(Core core, int width, int height, double scale) {
        this.core = core;
        this.width = width;
        this.height = height;
        this.scale = scale;
        image = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
        pixels = ((DataBufferInt) image.getRaster().getDataBuffer()).getData();
    }

    /** True when the window toolkit can open a window here. */
    static boolean displayAvailable() { return !GraphicsEnvironment.isHeadless(); }

    /**
     * Opens the window of the device's size times `scale` (non-positive: the
     * largest scale up to 1 that fits the screen); input goes to `input`
     * through `engine`. Throws when the toolkit cannot open it.
     */
    static HostWindow open(Core core, int width, int height, double scale, Input input, Executor engine)
        throws InterruptedException {
        if (scale <= 0) {
            Rectangle screen = GraphicsEnvironment.getLocalGraphicsEnvironment().getMaximumWindowBounds();
            scale = Math.min(1.0, Math.min((double) screen.width / width, (double) screen.height / height));
        }
        HostWindow window = new HostWindow(core, width, height, scale);
        try {
            SwingUtilities.invokeAndWait(() -> window.build(input, engine));
        } catch (InvocationTargetException e) {
            Throwable cause = e.getCause();
            if (cause instanceof RuntimeException r) throw r;
            if (cause instanceof Error err) throw err;
            throw new IllegalStateException(cause);
        }
        return window;
    }

    double scale() { return scale; }

    /** Where the frame's top left corner is on the screen: "X, Y". */
    String frameOnScreen() throws InterruptedException {
        Point[] at = new Point[1];
        try {
            SwingUtilities.invokeAndWait(() -> at[0] = surface.getLocationOnScreen());
        } catch (InvocationTargetException e) {
            return "an unknown place";
        }
        return at[0].x + ", " + at[0].y;
    }

    private void build(Input input, Executor engine) {
        int shownWidth = (int) Math.round(width * scale), shownHeight = (int) Math.round(height * scale);
        surface = new JPanel(null, false) {
            private static final long serialVersionUID = 1L;

            @Override protected void paintComponent(Graphics g) {
                Graphics2D g2 = (Graphics2D) g;
                if (scale != 1.0) {
                    g2.setRenderingHint(RenderingHints.KEY_INTERPOLATION, RenderingHints.VALUE_INTERPOLATION_BILINEAR);
                }
                long start = System.nanoTime();
                synchronized (frameLock) {
                    g2.drawImage(image, 0, 0, shownWidth, shownHeight, null);
                }
                LongConsumer listener = paintListener;
                if (listener != null) listener.accept(System.nanoTime() - start);
            }
        };
        surface.setPreferredSize(new Dimension(shownWidth, shownHeight));
        MouseAdapter mouse = new MouseAdapter() {
            private boolean down;

            private void send(String phase, MouseEvent e) {
                float x = (float) (e.getX() / scale), y = (float) (e.getY() / scale);
                engine.execute(() -> input.touch(phase, x, y));
            }

            @Override public void mousePressed(MouseEvent e) {
                if (down || !SwingUtilities.isLeftMouseButton(e)) return;
                down = true;
                send("down", e);
            }

            @Override public void mouseDragged(MouseEvent e) {
                if (down) send("move", e);
            }

            @Override public void mouseReleased(MouseEvent e) {
                if (!down || !SwingUtilities.isLeftMouseButton(e)) return;
                down = false;
                send("up", e);
            }

            @Override public void mouseExited(MouseEvent e) {
                if (!down) return;
                down = false;
                send("cancel", e);
            }
        };
        surface.addMouseListener(mouse);
        surface.addMouseMotionListener(mouse);
        AbstractAction back = new AbstractAction() {
            private static final long serialVersionUID = 1L;

            @Override public void actionPerformed(ActionEvent e) { engine.execute(input::back); }
        };
        for (int key : new int[] {KeyEvent.VK_ESCAPE, KeyEvent.VK_BACK_SPACE}) {
            surface.getInputMap(JComponent.WHEN_IN_FOCUSED_WINDOW).put(KeyStroke.getKeyStroke(key, 0, true), "back");
        }
        surface.getActionMap().put("back", back);

        frame = new JFrame("Tappolino");
        frame.setDefaultCloseOperation(WindowConstants.DO_NOTHING_ON_CLOSE);
        frame.addWindowListener(new WindowAdapter() {
            @Override public void windowClosing(WindowEvent e) { engine.execute(input::close); }
        });
        frame.setResizable(false);
        frame.setContentPane(surface);
        frame.pack();
        frame.setLocationRelativeTo(null);
        frame.setVisible(true);
    }

    /** Hears how long each drawing of the frame took (on the toolkit's thread). */
    void setPaintListener(LongConsumer listener) { paintListener = listener; }

    /** The core renders the current frame into the image, which the window then draws; false when it refused. */
    boolean present() {
        boolean done;
        synchronized (frameLock) {
            done = core.renderFrame(pixels, width, height);
        }
        if (done) surface.repaint();
        return done;
    }

    void close() { SwingUtilities.invokeLater(() -> frame.dispose()); }
}
