import { useState } from "react";
import { describe, expect, it } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { Tab, TabList, TabPanel, Tabs } from "./Tabs";

function Sections() {
  const [tab, setTab] = useState("one");
  return (
    <Tabs value={tab} onChange={setTab}>
      <TabList label="Sections">
        <Tab value="one">One</Tab>
        <Tab value="two">Two</Tab>
      </TabList>
      <TabPanel>{`Panel ${tab}`}</TabPanel>
    </Tabs>
  );
}

describe("a tab list", () => {
  it("chooses a tab on a bare click (an assistive technology's press), and names the panel by it", () => {
    render(<Sections />);
    fireEvent.click(screen.getByRole("tab", { name: "Two" }));
    expect(screen.getByRole("tab", { name: "Two" })).toHaveAttribute("aria-selected", "true");
    expect(screen.getByRole("tabpanel", { name: "Two" })).toHaveTextContent("Panel two");
  });
});
