package zelm.workbench.report;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.Rectangle;
import java.awt.Shape;
import java.awt.geom.Path2D;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Set;

import org.jfree.chart.ChartUtilities;
import org.jfree.chart.JFreeChart;
import org.jfree.chart.annotations.XYTitleAnnotation;
import org.jfree.chart.axis.NumberAxis;
import org.jfree.chart.axis.NumberTickUnit;
import org.jfree.chart.block.BlockBorder;
import org.jfree.chart.plot.CombinedDomainXYPlot;
import org.jfree.chart.plot.IntervalMarker;
import org.jfree.chart.plot.ValueMarker;
import org.jfree.chart.plot.XYPlot;
import org.jfree.chart.renderer.xy.XYLineAndShapeRenderer;
import org.jfree.chart.title.LegendTitle;
import org.jfree.chart.title.TextTitle;
import org.jfree.data.RangeType;
import org.jfree.data.xy.XYSeries;
import org.jfree.data.xy.XYSeriesCollection;
import org.jfree.svg.SVGGraphics2D;
import org.jfree.ui.Layer;
import org.jfree.ui.RectangleAnchor;
import org.jfree.ui.RectangleEdge;
import org.jfree.ui.RectangleInsets;
import org.jfree.ui.TextAnchor;

import zelm.workbench.run.Replay;
import zelm.workbench.trace.CounterTable;
import zelm.workbench.trace.Counters;
import zelm.workbench.trace.Trace;

/**
 * The replay's timeline from the library's counters: slot loads, their sum,
 * the GPU, the CPU frequency and the detector's streaks, each pane with its
 * own legend and the thresholds the decision compares with; heavy windows
 * shaded, ended ticks greyed, reports, evaluations and check mismatches
 * marked. Drawn as PNG and SVG.
 */
public final class Timeline {
    static final int WIDTH = 1400;
    static final int HEIGHT = 1200;
    /** Above this many ticks in range, each point pair is a bucket's lowest and highest value. */
    private static final int MAX_POINTS = 1000;
    private static final int MAX_REPORT_LINES = 60;
    private static final Color HEAVY = new Color(230, 60, 60, 40);
    private static final Color ENDED = new Color(120, 120, 120, 60);
    private static final Color HEAVY_LINE = new Color(200, 30, 30);
    private static final Color NORMAL_LINE = new Color(30, 140, 60);
    private static final Color GPU_HEAVY = new Color(130, 40, 170);
    private static final Color MISMATCH = new Color(255, 140, 0);
    private static final Color THRESHOLD = new Color(90, 90, 90);
    private static final Font SMALL = new Font(Font.SANS_SERIF, Font.PLAIN, 11);
    private static final BasicStroke DASHED =
        new BasicStroke(1.2f, BasicStroke.CAP_BUTT, BasicStroke.JOIN_MITER, 10f, new float[] {6f, 4f}, 0f);

    /** Thresholds on a pane's right axis, told apart from the dashed ones of its left. */
    private static final BasicStroke DOTTED =
        new BasicStroke(1.6f, BasicStroke.CAP_ROUND, BasicStroke.JOIN_ROUND, 10f, new float[] {1f, 4f}, 0f);

    private final Replay replay;
    private final Replay.Result result;
    private final CounterTable t;
    private final int from;
    private final int to;
    private final int bucket;
    private final boolean timed;
    private final Downsample.Axis axis;
    private final Rules rules;
    private final Columns columns;

    /** The ticks from..to (clamped to the replay's) of a replay's result. */
    public Timeline(Replay replay, Replay.Result result, int from, int to) {
        this.replay = replay;
        this.result = result;
        this.t = result.counters;
        this.rules = Rules.of(replay);
        this.columns = new Columns(t);
        this.from = Math.max(1, from);
        this.to = Math.min(t.ticks(), to);
        int n = Math.max(1, this.to - this.from + 1);
        this.bucket = Math.max(1, (n + MAX_POINTS - 1) / MAX_POINTS);
        this.timed = replay.timeMs(1) >= 0;
        Downsample.Axis seconds = tick -> replay.timeMs(Math.min(Math.max(tick, 1), replay.ticks)) / 1000.0
                                          + (tick > replay.ticks ? (tick - replay.ticks) * step() : 0);
        this.axis = timed ? new Downsample.Axis() {
            @Override
            public double x(int tick) {
                return seconds.x(tick);
            }

            // Ticks more than one and a half intervals apart: no tick was seen between them.
            @Override
            public double gapAt(int tick) {
                if (tick <= 1 || tick > replay.ticks) return Double.NaN;
                double before = seconds.x(tick - 1);
                return seconds.x(tick) - before > 1.5 * step() ? before + step() : Double.NaN;
            }
        } : tick -> tick;
    }

    private double step() {
        if (replay.header.intervalMs > 0) return replay.header.intervalMs / 1000.0;
        return replay.ticks > 1 ? (replay.timeMs(replay.ticks) - replay.timeMs(1)) / 1000.0 / (replay.ticks - 1) : 1;
    }

    public void png(OutputStream out, List<ReplayReport.Window> windows, Set<Integer> mismatches) throws IOException {
        ChartUtilities.writeChartAsPNG(out, chart(windows, mismatches), WIDTH, HEIGHT);
    }

    public void svg(OutputStream out, List<ReplayReport.Window> windows, Set<Integer> mismatches) throws IOException {
        SVGGraphics2D g = new SVGGraphics2D(WIDTH, HEIGHT);
        chart(windows, mismatches).draw(g, new Rectangle(0, 0, WIDTH, HEIGHT));
        out.write(g.getSVGDocument().getBytes(StandardCharsets.UTF_8));
    }

    private XYSeries track(String name, int column, double divide) {
        if (column < 0) return new XYSeries(name, false, true);
        return Downsample.series(name, t, column, from, to, bucket, axis, divide);
    }

    /** Adds the series that hold a value, each with its colour and stroke; returns how many were added. */
    private static int addPresent(XYSeriesCollection c, XYLineAndShapeRenderer r, XYSeries s, Color color, BasicStroke stroke) {
        if (!Downsample.present(s)) return 0;
        int i = c.getSeriesCount();
        c.addSeries(s);
        r.setSeriesPaint(i, color);
        r.setSeriesStroke(i, stroke);
        return 1;
    }

    /** Lines through the steps' corners (see Downsample), each series one path: compact as SVG, dashes unbroken. */
    private static XYLineAndShapeRenderer steps() {
        XYLineAndShapeRenderer r = new XYLineAndShapeRenderer(true, false);
        r.setDrawSeriesLineAsPath(true);
        return r;
    }

    private static BasicStroke solid() {
        return new BasicStroke(1.4f);
    }

    private JFreeChart chart(List<ReplayReport.Window> windows, Set<Integer> mismatches) {
        // Slot loads.
        XYSeriesCollection loads = new XYSeriesCollection();
        XYLineAndShapeRenderer loadR = steps();
        Color[] slotColors = {new Color(31, 119, 180), new Color(44, 160, 44), new Color(255, 127, 14), new Color(148, 103, 189)};
        for (int s = 0; s < slotColors.length; s++) {
            String name = "slot " + s + (s < rules.slotCpus.length ? " (CPU " + rules.slotCpus[s] + ")" : "");
            addPresent(loads, loadR, track(name, t.counters().column(Counters.coreLoad(s)), 1), slotColors[s], solid());
        }
        NumberAxis pct = percentAxis("slot load %", 105);
        XYPlot loadPlot = new XYPlot(loads, null, pct, loadR);

        // Their sum, against the CPU-heavy rule's sum and a window hit's.
        XYSeriesCollection sums = new XYSeriesCollection();
        XYLineAndShapeRenderer sumR = steps();
        addPresent(sums, sumR, track("sum_load", columns.sumLoad, 1), new Color(31, 119, 180), solid());
        XYPlot sumPlot = new XYPlot(sums, null, percentAxis("sum load %", 410), sumR);
        threshold(sumPlot, 0, rules.cpuHeavySumAbove, "> " + rules.cpuHeavySumAbove + ": a CPU-heavy tick");
        threshold(sumPlot, 0, rules.windowHitAt, ">= " + rules.windowHitAt + ": a window hit");

        // GPU load (left) and clock (right), against saturation and the clock floor.
        int saturation = rules.gpuSaturatedAt;
        XYSeriesCollection gpuLoad = new XYSeriesCollection();
        XYLineAndShapeRenderer gpuLoadR = steps();
        addPresent(gpuLoad, gpuLoadR, track("GPU load %", columns.gpuLoad, 1), new Color(214, 39, 40), solid());
        XYPlot gpuPlot = new XYPlot(gpuLoad, null, percentAxis("GPU load %", 105), gpuLoadR);
        if (rules.known) threshold(gpuPlot, 0, saturation, ">= " + saturation + " %: saturated");
        if (rules.gpuIdleAt != null) {
            threshold(gpuPlot, 0, rules.gpuIdleAt, "<= " + rules.gpuIdleAt + " %: restarts the GPU streak");
        }
        XYSeriesCollection gpuClock = new XYSeriesCollection();
        XYLineAndShapeRenderer gpuClockR = steps();
        addPresent(gpuClock, gpuClockR, track("GPU clock MHz", columns.gpuClock, 1), new Color(23, 190, 207), solid());
        addPresent(gpuClock, gpuClockR, track("GPU clock floor: saturated counts at >= (MHz)", columns.gpuClockFloor, 1),
                   new Color(23, 150, 170), DASHED);
        NumberAxis mhz = countAxis("GPU clock MHz", 100);
        // Headroom above the clock, so that the floor does not sit on the saturation line.
        mhz.setUpperMargin(0.35);
        gpuPlot.setRangeAxis(1, mhz);
        gpuPlot.setDataset(1, gpuClock);
        gpuPlot.mapDatasetToRangeAxis(1, 1);
        gpuPlot.setRenderer(1, gpuClockR);
        XYSeries gpuHeavy = new XYSeries("GPU_HEAVY", false, true);
        for (Map.Entry<Integer, int[]> e : result.reports.subMap(from, true, to, true).entrySet()) {
            for (int v : e.getValue()) if (v == Trace.GPU_HEAVY) gpuHeavy.add(axis.x(e.getKey()), 100.0);
        }
        points(gpuPlot, 2, gpuHeavy, GPU_HEAVY, triangle());

        // CPU frequency against the CPU-heavy rule's limit and the window floor.
        XYSeriesCollection freq = new XYSeriesCollection();
        XYLineAndShapeRenderer freqR = steps();
        addPresent(freq, freqR, track("CPU freq MHz", columns.cpuFreq, 1000), new Color(80, 80, 80), solid());
        addPresent(freq, freqR, track("CPU heavy: freq > (MHz)", columns.cpuHeavyFreq, 1000), new Color(200, 30, 30), DASHED);
        addPresent(freq, freqR, track("window slot counts: freq >= (MHz)", columns.windowFloor, 1000), new Color(31, 119, 180),
                   DASHED);
        XYPlot freqPlot = new XYPlot(freq, null, countAxis("CPU freq MHz", 100), freqR);

        // The detector's streaks against the limits they are compared with; evaluations marked. The GPU streak
        // is the one the decision compared, so a tick that reported GPU_HEAVY (and restarted it) shows the limit.
        XYSeriesCollection streaks = new XYSeriesCollection();
        XYLineAndShapeRenderer streakR = steps();
        addPresent(streaks, streakR, track("CPU streak", columns.cpuStreak, 1), new Color(200, 30, 30), solid());
        addPresent(streaks, streakR, track("window hits", columns.windowHits, 1), new Color(255, 127, 14), solid());
        boolean compared = columns.gpuStreakCompared >= 0;
        addPresent(streaks, streakR, track("GPU streak (as compared)", compared ? columns.gpuStreakCompared : columns.gpuStreak, 1),
                   GPU_HEAVY, solid());
        addPresent(streaks, streakR, track("open: streak or hits > " + range(columns.triggerLimit) + " (trigger_limit)",
                                           columns.triggerLimit, 1), new Color(120, 20, 20), DASHED);
        addPresent(streaks, streakR, track("GPU_HEAVY: GPU streak >= " + range(columns.gpuHeavyLimit) + " (gpu_heavy_limit)",
                                           columns.gpuHeavyLimit, 1), new Color(90, 30, 120), DASHED);
        // A streak that runs far past its limit is cut at the top, so the limits stay readable.
        long limit = 1;
        long highest = 0;
        for (int tick = from; tick <= to; tick++) {
            limit = Math.max(limit, Math.max(columns.get(tick, columns.triggerLimit), columns.get(tick, columns.gpuHeavyLimit)));
            for (int c : new int[] {columns.cpuStreak, compared ? columns.gpuStreakCompared : columns.gpuStreak,
                                    columns.windowHits}) {
                highest = Math.max(highest, columns.get(tick, c));
            }
        }
        boolean cut = highest > 4 * limit + 2;
        NumberAxis ticksAxis = countAxis(cut ? "streak (ticks, cut at " + (4 * limit + 2) + ")" : "streak (ticks)", 4);
        ticksAxis.setStandardTickUnits(NumberAxis.createIntegerTickUnits());
        // A streak of 0 lies just above the axis, not on it.
        ticksAxis.setRangeType(RangeType.FULL);
        ticksAxis.setAutoRangeStickyZero(false);
        ticksAxis.setLowerMargin(0.03);
        if (cut) ticksAxis.setRange(-0.03 * (4 * limit + 2), 4 * limit + 2);
        XYPlot streakPlot = new XYPlot(streaks, null, ticksAxis, streakR);
        XYSeries evals = new XYSeries("evaluation: accumulator (first: the count)", false, true);
        for (int tick = from; tick <= to; tick++) {
            if (columns.has(tick, columns.fluenceAcc)) evals.add(axis.x(tick), (double) columns.get(tick, columns.fluenceAcc));
        }
        if (evals.getItemCount() > 0) {
            NumberAxis acc = countAxis("fluence accumulator", 30);
            streakPlot.setRangeAxis(1, acc);
            points(streakPlot, 1, evals, new Color(44, 160, 44), diamond());
            streakPlot.mapDatasetToRangeAxis(1, 1);
            // The two thresholds an evaluation compares with, as dashed lines in the legend.
            XYSeriesCollection holds = new XYSeriesCollection();
            XYLineAndShapeRenderer holdsR = steps();
            double left = axis.x(from);
            double right = axis.x(to) + (timed ? step() : 1);
            XYSeries first = new XYSeries("first evaluation holds: count > " + rules.firstEvalAbove + " (right axis)", false, true);
            first.add(left, rules.firstEvalAbove);
            first.add(right, rules.firstEvalAbove);
            XYSeries later = new XYSeries("later ones hold: accumulator >= " + rules.holdAt + " (right axis)", false, true);
            later.add(left, rules.holdAt);
            later.add(right, rules.holdAt);
            addPresent(holds, holdsR, first, new Color(120, 180, 120), DOTTED);
            addPresent(holds, holdsR, later, new Color(44, 120, 44), DOTTED);
            streakPlot.setDataset(2, holds);
            streakPlot.setRenderer(2, holdsR);
            streakPlot.mapDatasetToRangeAxis(2, 1);
        }

        NumberAxis time = new NumberAxis(timed ? "time (s)" : "tick");
        double left = axis.x(from);
        double right = axis.x(to) + (timed ? step() : 1);
        time.setRange(left, Math.max(right, left + 1e-3));
        if (!timed || right - left <= 20) time.setStandardTickUnits(NumberAxis.createIntegerTickUnits());
        CombinedDomainXYPlot plot = new CombinedDomainXYPlot(time);
        plot.setGap(8);
        List<XYPlot> panes = List.of(loadPlot, sumPlot, gpuPlot, freqPlot, streakPlot);
        int[] weights = {3, 2, 3, 2, 3};
        for (int i = 0; i < panes.size(); i++) plot.add(panes.get(i), weights[i]);
        boolean even = true;  // ticks evenly spread in time: a tick axis can stand beside the seconds
        for (int tick = from + 1; tick <= to && even; tick++) even = Double.isNaN(axis.gapAt(tick));
        if (timed && even) {
            // Ticks as the secondary label, along the top of the first pane.
            NumberAxis tickAxis = new NumberAxis("tick");
            tickAxis.setRange(from, to + 1);
            tickAxis.setStandardTickUnits(NumberAxis.createIntegerTickUnits());
            tickAxis.setTickLabelFont(SMALL);
            loadPlot.setDomainAxis(1, tickAxis);
            loadPlot.setDomainAxisLocation(1, org.jfree.chart.axis.AxisLocation.TOP_OR_LEFT);
        }

        for (XYPlot sub : panes) {
            sub.setBackgroundPaint(Color.WHITE);
            sub.setDomainGridlinePaint(new Color(220, 220, 220));
            sub.setRangeGridlinePaint(new Color(220, 220, 220));
            for (ReplayReport.Window w : windows) {
                if (w.end() <= from || w.first() > to) continue;
                sub.addDomainMarker(new IntervalMarker(axis.x(Math.max(w.first(), from)), axis.x(Math.min(w.end(), to + 1)), HEAVY),
                                    Layer.BACKGROUND);
            }
            for (int[] r : endedRuns()) {
                sub.addDomainMarker(new IntervalMarker(axis.x(r[0]), axis.x(r[1] + 1), ENDED), Layer.BACKGROUND);
            }
            legend(sub);
        }
        reportMarkers(panes, loadPlot);
        mismatchMarkers(panes, loadPlot, mismatches);

        String title = replay.header.title.isEmpty() ? replay.name : replay.header.title;
        JFreeChart chart = new JFreeChart(title, new Font(Font.SANS_SERIF, Font.BOLD, 16), plot, false);
        chart.setBackgroundPaint(Color.WHITE);
        StringBuilder sub = new StringBuilder(replay.header.platform.describe());
        sub.append(", ticks ").append(from).append("-").append(to).append(" of ").append(replay.ticks);
        if (replay.header.intervalMs > 0) sub.append(" at ").append(replay.header.intervalMs).append(" ms");
        sub.append("; red band: heavy (LOAD_HEAVY until LOAD_NORMAL); grey band: ended ticks; dashed: the decision's limits");
        if (!mismatches.isEmpty()) sub.append("; orange: check mismatch");
        if (bucket > 1) sub.append("; each step pair is the lowest and highest of ").append(bucket).append(" ticks");
        chart.addSubtitle(new TextTitle(sub.toString(), new Font(Font.SANS_SERIF, Font.PLAIN, 12)));
        return chart;
    }

    /** A parameter's values over the range: "3", or "3-5" where it changed. */
    private String range(int column) {
        long low = Long.MAX_VALUE;
        long high = Long.MIN_VALUE;
        for (int tick = from; tick <= to; tick++) {
            long v = columns.get(tick, column);
            if (v == Counters.NONE) continue;
            low = Math.min(low, v);
            high = Math.max(high, v);
        }
        if (low > high) return "?";
        return low == high ? Long.toString(low) : low + "-" + high;
    }

    private static NumberAxis percentAxis(String label, double top) {
        NumberAxis a = new NumberAxis(label);
        a.setRange(0, top);
        a.setTickUnit(new NumberTickUnit(top > 200 ? 50 : 20));
        return a;
    }

    /** An axis from 0 that keeps a sane height when the series is flat (all zero, or one value). */
    private static NumberAxis countAxis(String label, double minimumSize) {
        NumberAxis a = new NumberAxis(label);
        a.setAutoRangeIncludesZero(true);
        a.setRangeType(RangeType.POSITIVE);
        a.setAutoRangeMinimumSize(minimumSize);
        return a;
    }

    private static void threshold(XYPlot p, int axisIndex, double value, String label) {
        ValueMarker m = new ValueMarker(value, THRESHOLD, DASHED);
        m.setLabel(label);
        m.setLabelFont(SMALL);
        m.setLabelPaint(THRESHOLD);
        m.setLabelAnchor(RectangleAnchor.TOP_LEFT);
        m.setLabelTextAnchor(TextAnchor.BOTTOM_LEFT);
        p.addRangeMarker(axisIndex, m, Layer.FOREGROUND);
    }

    /** A series of marks without lines, as dataset {@code index} of the pane; nothing when it is empty. */
    private static void points(XYPlot p, int index, XYSeries s, Color color, Shape shape) {
        if (s.getItemCount() == 0) return;
        XYLineAndShapeRenderer r = new XYLineAndShapeRenderer(false, true);
        r.setSeriesPaint(0, color);
        r.setSeriesShape(0, shape);
        p.setDataset(index, new XYSeriesCollection(s));
        p.setRenderer(index, r);
    }

    private static void legend(XYPlot p) {
        LegendTitle legend = new LegendTitle(p);
        legend.setItemFont(SMALL);
        legend.setBackgroundPaint(new Color(255, 255, 255, 210));
        legend.setFrame(new BlockBorder(new Color(200, 200, 200)));
        legend.setPadding(new RectangleInsets(2, 4, 2, 4));
        legend.setPosition(RectangleEdge.RIGHT);
        if (legend.getItemContainer().isEmpty() && p.getLegendItems().getItemCount() == 0) return;
        XYTitleAnnotation a = new XYTitleAnnotation(0.995, 0.98, legend, RectangleAnchor.TOP_RIGHT);
        a.setMaxWidth(0.3);
        p.addAnnotation(a);
    }

    private void reportMarkers(List<XYPlot> panes, XYPlot labelled) {
        int loadReports = 0;
        for (int[] r : result.reports.subMap(from, true, to, true).values()) {
            for (int v : r) if (v != Trace.GPU_HEAVY) loadReports++;
        }
        // Past a few dozen the lines would hide the panes: the heavy bands show the windows.
        if (loadReports > MAX_REPORT_LINES) return;
        for (Map.Entry<Integer, int[]> e : result.reports.subMap(from, true, to, true).entrySet()) {
            for (int v : e.getValue()) {
                if (v != Trace.LOAD_HEAVY && v != Trace.LOAD_NORMAL) continue;
                Color c = v == Trace.LOAD_HEAVY ? HEAVY_LINE : NORMAL_LINE;
                double x = axis.x(e.getKey());
                for (XYPlot p : panes) {
                    ValueMarker m = new ValueMarker(x, c, new BasicStroke(p == labelled ? 1.5f : 1f));
                    if (p == labelled && loadReports <= 12) {
                        m.setLabel(Trace.reportName(v) + " @" + e.getKey());
                        m.setLabelFont(SMALL);
                        m.setLabelPaint(c);
                        // Labels point into the plot, so one near the right edge is not cut off.
                        boolean right = e.getKey() > from + (to - from) * 0.75;
                        boolean top = v == Trace.LOAD_HEAVY;
                        m.setLabelAnchor(top ? (right ? RectangleAnchor.TOP_LEFT : RectangleAnchor.TOP_RIGHT)
                                             : (right ? RectangleAnchor.BOTTOM_LEFT : RectangleAnchor.BOTTOM_RIGHT));
                        m.setLabelTextAnchor(top ? (right ? TextAnchor.TOP_RIGHT : TextAnchor.TOP_LEFT)
                                                 : (right ? TextAnchor.BOTTOM_RIGHT : TextAnchor.BOTTOM_LEFT));
                    }
                    p.addDomainMarker(m, Layer.FOREGROUND);
                }
            }
        }
    }

    private void mismatchMarkers(List<XYPlot> panes, XYPlot labelled, Set<Integer> mismatches) {
        int shown = 0;
        for (int tick : mismatches) {
            if (tick < from || tick > to) continue;
            for (XYPlot p : panes) {
                IntervalMarker m = new IntervalMarker(axis.x(tick), axis.x(tick + 1), new Color(255, 140, 0, 90),
                                                      new BasicStroke(1f), MISMATCH, new BasicStroke(1f), 1f);
                if (p == labelled && shown < 12) {
                    m.setLabel("mismatch @" + tick);
                    m.setLabelFont(SMALL);
                    m.setLabelPaint(MISMATCH.darker());
                    m.setLabelAnchor(RectangleAnchor.BOTTOM);
                    m.setLabelTextAnchor(TextAnchor.BOTTOM_CENTER);
                }
                p.addDomainMarker(m, Layer.FOREGROUND);
            }
            shown++;
        }
    }

    /** Runs of ticks in range that ended early, as [first, last]. */
    private List<int[]> endedRuns() {
        List<int[]> out = new ArrayList<>();
        int start = -1;
        for (int tick = from; tick <= to + 1; tick++) {
            boolean ended = tick <= to && !t.complete(tick);
            if (ended && start < 0) start = tick;
            if (!ended && start > 0) {
                out.add(new int[] {start, tick - 1});
                start = -1;
            }
        }
        return out;
    }

    private static Shape triangle() {
        Path2D.Double p = new Path2D.Double();
        p.moveTo(0, -5);
        p.lineTo(4.5, 3);
        p.lineTo(-4.5, 3);
        p.closePath();
        return p;
    }

    private static Shape diamond() {
        Path2D.Double p = new Path2D.Double();
        p.moveTo(0, -4.5);
        p.lineTo(4.5, 0);
        p.lineTo(0, 4.5);
        p.lineTo(-4.5, 0);
        p.closePath();
        return p;
    }
}
