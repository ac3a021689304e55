package zelm.workbench.sweep;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.Paint;
import java.awt.geom.Rectangle2D;
import java.io.IOException;
import java.io.OutputStream;
import java.util.List;

import org.jfree.chart.ChartUtilities;
import org.jfree.chart.JFreeChart;
import org.jfree.chart.annotations.XYShapeAnnotation;
import org.jfree.chart.annotations.XYTextAnnotation;
import org.jfree.chart.axis.AxisLocation;
import org.jfree.chart.axis.NumberAxis;
import org.jfree.chart.axis.SymbolAxis;
import org.jfree.chart.plot.XYPlot;
import org.jfree.chart.renderer.PaintScale;
import org.jfree.chart.renderer.xy.XYBlockRenderer;
import org.jfree.chart.title.PaintScaleLegend;
import org.jfree.chart.title.TextTitle;
import org.jfree.data.xy.DefaultXYZDataset;
import org.jfree.ui.RectangleEdge;
import org.jfree.ui.RectangleInsets;
import org.jfree.ui.TextAnchor;

import zelm.workbench.trace.Limits;

/**
 * The score of each setting of a corpus sweep as a heat map over the grid
 * (trigger_limit across, gpu_heavy_limit up), each cell with its score, the
 * library's defaults and the best setting outlined and named.
 */
public final class HeatMap {
    private HeatMap() {}

    private static final Color DEFAULTS = new Color(20, 20, 20);
    private static final Color BEST = new Color(20, 60, 200);

    /**
     * Red (the lowest score of the grid, rounded down to ten) through yellow
     * to green (all right), so that neighbouring scores of a good grid still
     * differ to the eye; pale enough for the cells' text to read.
     */
    static final class Scale implements PaintScale {
        private final double lower;

        Scale(double lower) {
            this.lower = lower;
        }

        @Override
        public double getLowerBound() {
            return lower;
        }

        @Override
        public double getUpperBound() {
            return 100;
        }

        @Override
        public Paint getPaint(double value) {
            double v = (Math.max(lower, Math.min(100, value)) - lower) / (100 - lower);
            if (v >= 1) return new Color(40, 175, 70);  // every workload right: a green of its own
            return Color.getHSBColor((float) (v * 0.28), 0.6f, 0.97f);
        }
    }

    public static void draw(OutputStream out, List<Integer> triggers, List<Integer> gpus, List<Score.Setting> settings,
                     Score.Setting best, Limits libraryDefaults, int workloads) throws IOException {
        DefaultXYZDataset data = new DefaultXYZDataset();
        int n = settings.size();
        double[][] xyz = new double[3][n];
        for (int i = 0; i < n; i++) {
            Score.Setting s = settings.get(i);
            xyz[0][i] = triggers.indexOf(s.triggerLimit());
            xyz[1][i] = gpus.indexOf(s.gpuHeavyLimit());
            xyz[2][i] = s.score();
        }
        data.addSeries("score", xyz);

        SymbolAxis x = new SymbolAxis("trigger_limit", labels(triggers));
        SymbolAxis y = new SymbolAxis("gpu_heavy_limit", labels(gpus));
        for (SymbolAxis a : List.of(x, y)) {
            a.setGridBandsVisible(false);
            a.setLowerMargin(0);
            a.setUpperMargin(0);
        }
        x.setRange(-0.5, triggers.size() - 0.5);
        y.setRange(-0.5, gpus.size() - 0.5);

        double min = 100;
        for (Score.Setting s : settings) min = Math.min(min, s.score());
        double lower = Math.min(90, Math.floor(min / 10) * 10);
        XYBlockRenderer r = new XYBlockRenderer();
        r.setPaintScale(new Scale(lower));
        XYPlot plot = new XYPlot(data, x, y, r);
        plot.setBackgroundPaint(Color.WHITE);
        plot.setDomainGridlinesVisible(false);
        plot.setRangeGridlinesVisible(false);
        plot.setAxisOffset(new RectangleInsets(4, 4, 4, 4));

        Font cell = new Font(Font.SANS_SERIF, Font.PLAIN, triggers.size() > 15 ? 9 : 12);
        Font bold = cell.deriveFont(Font.BOLD);
        for (Score.Setting s : settings) {
            XYTextAnnotation t = new XYTextAnnotation(fmt(s.score()), triggers.indexOf(s.triggerLimit()),
                                                      gpus.indexOf(s.gpuHeavyLimit()));
            t.setFont(s == best ? bold : cell);
            plot.addAnnotation(t);
        }
        Score.Setting defaults = null;
        for (Score.Setting s : settings) if (s.is(libraryDefaults)) defaults = s;
        // The names sit inside their cells: "defaults" at the foot, "best" at the head.
        if (defaults != null) mark(plot, triggers, gpus, defaults, DEFAULTS, "defaults", TextAnchor.BOTTOM_CENTER, -0.40);
        if (best != null) mark(plot, triggers, gpus, best, BEST, best == defaults ? "best = defaults" : "best",
                               TextAnchor.TOP_CENTER, 0.40);

        JFreeChart chart = new JFreeChart("Corpus sweep: workloads detected as labelled (%)",
                                          new Font(Font.SANS_SERIF, Font.BOLD, 15), plot, false);
        chart.setBackgroundPaint(Color.WHITE);
        String sub = workloads + " workloads, " + n + " settings; best: " + describe(best)
                     + "; defaults (" + libraryDefaults.triggerLimit() + ", " + libraryDefaults.gpuHeavyLimit() + "): " + (defaults == null ? "not in the grid" : fmt(defaults.score()) + " %");
        chart.addSubtitle(new TextTitle(sub, new Font(Font.SANS_SERIF, Font.PLAIN, 12)));

        NumberAxis legendAxis = new NumberAxis("score %");
        legendAxis.setRange(lower, 100);
        legendAxis.setTickUnit(new org.jfree.chart.axis.NumberTickUnit(lower >= 80 ? 2 : 10));
        PaintScaleLegend legend = new PaintScaleLegend(new Scale(lower), legendAxis);
        legend.setPosition(RectangleEdge.RIGHT);
        legend.setAxisLocation(AxisLocation.BOTTOM_OR_RIGHT);
        legend.setMargin(new RectangleInsets(10, 10, 10, 10));
        legend.setStripWidth(14);
        chart.addSubtitle(legend);

        int width = Math.max(640, 60 * triggers.size() + 260);
        int height = Math.max(480, 42 * gpus.size() + 220);
        ChartUtilities.writeChartAsPNG(out, chart, width, height);
    }

    /** Outlines a cell and names it, the text's ANCHOR at DY from the cell's centre. */
    private static void mark(XYPlot plot, List<Integer> triggers, List<Integer> gpus, Score.Setting s, Color c, String text,
                             TextAnchor anchor, double dy) {
        double cx = triggers.indexOf(s.triggerLimit());
        double cy = gpus.indexOf(s.gpuHeavyLimit());
        plot.addAnnotation(new XYShapeAnnotation(new Rectangle2D.Double(cx - 0.45, cy - 0.45, 0.9, 0.9),
                                                 new BasicStroke(3f), c));
        XYTextAnnotation t = new XYTextAnnotation(text, cx, cy + dy);
        t.setFont(new Font(Font.SANS_SERIF, Font.BOLD, 10));
        t.setPaint(c);
        t.setBackgroundPaint(Color.WHITE);
        t.setTextAnchor(anchor);
        plot.addAnnotation(t);
    }

    private static String describe(Score.Setting s) {
        return s == null ? "-" : "trigger_limit " + s.triggerLimit() + ", gpu_heavy_limit " + s.gpuHeavyLimit() + " ("
                                 + fmt(s.score()) + " %)";
    }

    public static String fmt(double score) {
        return score == Math.rint(score) ? Long.toString((long) score) : Double.toString(score);
    }

    private static String[] labels(List<Integer> values) {
        String[] s = new String[values.size()];
        for (int i = 0; i < s.length; i++) s[i] = values.get(i).toString();
        return s;
    }
}
