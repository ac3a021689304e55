package zelm.workbench;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.geom.Path2D;
import java.io.IOException;
import java.io.OutputStream;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;

import org.jfree.chart.ChartUtilities;
import org.jfree.chart.JFreeChart;
import org.jfree.chart.axis.NumberAxis;
import org.jfree.chart.plot.CombinedDomainXYPlot;
import org.jfree.chart.plot.IntervalMarker;
import org.jfree.chart.plot.ValueMarker;
import org.jfree.chart.plot.XYPlot;
import org.jfree.chart.renderer.xy.XYLineAndShapeRenderer;
import org.jfree.chart.title.TextTitle;
import org.jfree.data.xy.XYSeries;
import org.jfree.data.xy.XYSeriesCollection;
import org.jfree.ui.Layer;
import org.jfree.ui.RectangleAnchor;
import org.jfree.ui.RectangleEdge;
import org.jfree.ui.TextAnchor;

/** The replay's timeline as a PNG: slot loads, GPU load and clock, CPU frequency, heavy windows and reports. */
final class Timeline {
    private Timeline() {}

    private static final int MAX_POINTS = 1500;
    private static final Color HEAVY = new Color(230, 60, 60, 45);
    private static final Color ENDED = new Color(120, 120, 120, 60);
    private static final Color HEAVY_LINE = new Color(200, 30, 30);
    private static final Color NORMAL_LINE = new Color(30, 140, 60);
    private static final Color GPU_HEAVY = new Color(130, 40, 170);

    static void draw(OutputStream out, Replay replay, Replay.Result result, List<ReplayReport.Window> heavyWindows)
            throws IOException {
        Replay.Table t = replay.table;
        int n = t.rows;
        int bucket = Math.max(1, (n + MAX_POINTS - 1) / MAX_POINTS);

        XYSeriesCollection loads = new XYSeriesCollection();
        String firstCpu = replay.header.platform.firstSlotCpu() == 0 ? "cpu0-3" : "cpu4-7";
        for (int s = 0; s < 4; s++) {
            loads.addSeries(series("slot " + s + " load", t, Readings.SLOT0 + s, bucket, 1));
        }
        XYSeriesCollection gpuLoad = new XYSeriesCollection(series("GPU load %", t, Readings.GPU_LOAD, bucket, 1));
        XYSeries gpuHeavy = new XYSeries("GPU_HEAVY report", false, true);
        for (Map.Entry<Integer, int[]> e : result.reports.entrySet()) {
            for (int v : e.getValue()) if (v == Trace.GPU_HEAVY) gpuHeavy.add(e.getKey().doubleValue(), 100.0);
        }
        gpuLoad.addSeries(gpuHeavy);
        XYSeriesCollection gpuClock = new XYSeriesCollection(series("GPU clock MHz", t, Readings.GPU_CLOCK, bucket, 1));
        XYSeriesCollection freq = new XYSeriesCollection(series("CPU freq MHz", t, Readings.CPU_FREQ, bucket, 1000));

        NumberAxis pct = new NumberAxis("slot load %");
        pct.setRange(0, 105);
        pct.setTickUnit(new org.jfree.chart.axis.NumberTickUnit(10));
        XYPlot loadPlot = new XYPlot(loads, null, pct, lines(new Color(31, 119, 180), new Color(44, 160, 44),
                                                             new Color(255, 127, 14), new Color(148, 103, 189)));

        NumberAxis gpuPct = new NumberAxis("GPU load %");
        gpuPct.setRange(0, 110);
        gpuPct.setTickUnit(new org.jfree.chart.axis.NumberTickUnit(20));
        XYLineAndShapeRenderer gpuRenderer = lines(new Color(214, 39, 40), GPU_HEAVY);
        gpuRenderer.setSeriesLinesVisible(1, false);
        gpuRenderer.setSeriesShapesVisible(1, true);
        gpuRenderer.setSeriesShape(1, triangle());
        XYPlot gpuPlot = new XYPlot(gpuLoad, null, gpuPct, gpuRenderer);
        NumberAxis mhz = new NumberAxis("GPU clock MHz");
        mhz.setAutoRangeIncludesZero(true);
        gpuPlot.setRangeAxis(1, mhz);
        gpuPlot.setDataset(1, gpuClock);
        gpuPlot.mapDatasetToRangeAxis(1, 1);
        gpuPlot.setRenderer(1, lines(new Color(23, 190, 207)));

        NumberAxis cpuMhz = new NumberAxis("CPU freq MHz");
        cpuMhz.setAutoRangeIncludesZero(true);
        XYPlot freqPlot = new XYPlot(freq, null, cpuMhz, lines(new Color(80, 80, 80)));

        NumberAxis ticks = new NumberAxis("tick");
        ticks.setRange(0.5, Math.max(n, 2) + 0.5);
        CombinedDomainXYPlot plot = new CombinedDomainXYPlot(ticks);
        plot.setGap(8);
        plot.add(loadPlot, 3);
        plot.add(gpuPlot, 2);
        plot.add(freqPlot, 2);

        for (XYPlot sub : List.of(loadPlot, gpuPlot, freqPlot)) {
            sub.setBackgroundPaint(Color.WHITE);
            sub.setDomainGridlinePaint(new Color(220, 220, 220));
            sub.setRangeGridlinePaint(new Color(220, 220, 220));
            for (ReplayReport.Window w : heavyWindows) {
                sub.addDomainMarker(new IntervalMarker(w.first() - 0.5, w.end() + 0.5, HEAVY), Layer.BACKGROUND);
            }
            for (int[] w : runs(t, n)) sub.addDomainMarker(new IntervalMarker(w[0] - 0.5, w[1] + 0.5, ENDED), Layer.BACKGROUND);
        }
        int loadReports = result.count(Trace.LOAD_HEAVY) + result.count(Trace.LOAD_NORMAL);
        for (Map.Entry<Integer, int[]> e : result.reports.entrySet()) {
            for (int v : e.getValue()) {
                if (v != Trace.LOAD_HEAVY && v != Trace.LOAD_NORMAL) continue;
                ValueMarker m = new ValueMarker(e.getKey(), v == Trace.LOAD_HEAVY ? HEAVY_LINE : NORMAL_LINE,
                                                new BasicStroke(1.5f));
                if (loadReports <= 24) {
                    m.setLabel(Trace.reportName(v) + " @" + e.getKey());
                    m.setLabelFont(new Font(Font.SANS_SERIF, Font.PLAIN, 11));
                    m.setLabelPaint(v == Trace.LOAD_HEAVY ? HEAVY_LINE : NORMAL_LINE);
                    // Labels point into the plot, so one near the right edge is not cut off.
                    boolean right = e.getKey() > n * 0.75;
                    if (v == Trace.LOAD_HEAVY) {
                        m.setLabelAnchor(right ? RectangleAnchor.TOP_LEFT : RectangleAnchor.TOP_RIGHT);
                        m.setLabelTextAnchor(right ? TextAnchor.TOP_RIGHT : TextAnchor.TOP_LEFT);
                    } else {
                        m.setLabelAnchor(right ? RectangleAnchor.BOTTOM_LEFT : RectangleAnchor.BOTTOM_RIGHT);
                        m.setLabelTextAnchor(right ? TextAnchor.BOTTOM_RIGHT : TextAnchor.BOTTOM_LEFT);
                    }
                }
                loadPlot.addDomainMarker(m, Layer.FOREGROUND);
                gpuPlot.addDomainMarker(new ValueMarker(e.getKey(), m.getPaint(), new BasicStroke(1f)), Layer.FOREGROUND);
                freqPlot.addDomainMarker(new ValueMarker(e.getKey(), m.getPaint(), new BasicStroke(1f)), Layer.FOREGROUND);
            }
        }

        String title = replay.header.title.isEmpty() ? replay.name : replay.header.title;
        JFreeChart chart = new JFreeChart(title, new Font(Font.SANS_SERIF, Font.BOLD, 16), plot, true);
        chart.setBackgroundPaint(Color.WHITE);
        chart.getLegend().setPosition(RectangleEdge.BOTTOM);
        StringBuilder sub = new StringBuilder(replay.header.platform.describe())
            .append(", ").append(n).append(" ticks");
        if (replay.header.intervalMs > 0) sub.append(" at ").append(replay.header.intervalMs).append(" ms");
        sub.append("; slots are ").append(firstCpu)
           .append("; red band: heavy (LOAD_HEAVY until LOAD_NORMAL); grey band: ended ticks");
        if (bucket > 1) sub.append("; each point is the mean of ").append(bucket).append(" ticks");
        chart.addSubtitle(new TextTitle(sub.toString(), new Font(Font.SANS_SERIF, Font.PLAIN, 12)));
        ChartUtilities.writeChartAsPNG(out, chart, 1400, 900);
    }

    private static XYSeries series(String name, Replay.Table t, int column, int bucket, double divide) {
        XYSeries s = new XYSeries(name, false, true);
        for (int start = 0; start < t.rows; start += bucket) {
            int end = Math.min(t.rows, start + bucket);
            double sum = 0;
            int count = 0;
            for (int i = start; i < end; i++) {
                long v = t.get(i, column);
                if (v != Readings.NONE) {
                    sum += v;
                    count++;
                }
            }
            double x = bucket == 1 ? start + 1 : (start + end + 1) / 2.0;
            s.add(x, count == 0 ? Double.NaN : sum / count / divide);
        }
        return s;
    }

    /** Runs of ticks predicted to end early, as [first, last] tick numbers. */
    private static List<int[]> runs(Replay.Table t, int n) {
        List<int[]> out = new ArrayList<>();
        int start = -1;
        for (int i = 0; i <= n; i++) {
            boolean ended = i < n && t.get(i, Readings.COMPLETE) == 0;
            if (ended && start < 0) start = i + 1;
            if (!ended && start > 0) {
                out.add(new int[] {start, i});
                start = -1;
            }
        }
        return out;
    }

    private static XYLineAndShapeRenderer lines(Color... colors) {
        XYLineAndShapeRenderer r = new XYLineAndShapeRenderer(true, false);
        for (int i = 0; i < colors.length; i++) {
            r.setSeriesPaint(i, colors[i]);
            r.setSeriesStroke(i, new BasicStroke(1.4f));
        }
        return r;
    }

    private static java.awt.Shape triangle() {
        Path2D.Double p = new Path2D.Double();
        p.moveTo(0, -5);
        p.lineTo(4.5, 3);
        p.lineTo(-4.5, 3);
        p.closePath();
        return p;
    }
}
