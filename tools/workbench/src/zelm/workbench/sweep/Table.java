package zelm.workbench.sweep;

import java.io.IOException;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

/** A table of text cells for the terminal (aligned, '-' where unknown) and as CSV (empty where unknown). */
public final class Table {
    private Table() {}

    public static void print(PrintStream out, String[] columns, List<String[]> rows) {
        List<String[]> all = new ArrayList<>();
        all.add(columns);
        for (String[] row : rows) {
            String[] shown = row.clone();
            for (int i = 0; i < shown.length; i++) if (shown[i] == null) shown[i] = "-";
            all.add(shown);
        }
        int[] widths = new int[columns.length];
        for (String[] row : all) for (int i = 0; i < row.length; i++) widths[i] = Math.max(widths[i], row[i].length());
        for (String[] row : all) {
            StringBuilder sb = new StringBuilder();
            for (int i = 0; i < row.length; i++) {
                sb.append(i == 0 ? "" : "  ").append(String.format("%" + widths[i] + "s", row[i]));
            }
            out.println(sb.toString().stripTrailing());
        }
    }

    public static void csv(OutputStream o, String[] columns, List<String[]> rows) throws IOException {
        StringBuilder sb = new StringBuilder(String.join(",", columns)).append('\n');
        for (String[] row : rows) {
            for (int i = 0; i < row.length; i++) sb.append(i == 0 ? "" : ",").append(row[i] == null ? "" : row[i]);
            sb.append('\n');
        }
        o.write(sb.toString().getBytes(StandardCharsets.UTF_8));
    }
}
