using UnityEditor;

namespace Unity.Burst.Editor
{
    internal static class BurstMenu
    {
        const string k_Root = "Jobs/Burst/";

        [MenuItem(k_Root + "Enable Compilation", false, 1)]
        static void ToggleCompilation()
        {
            BurstEditorOptions.EnableBurstCompilation = !BurstEditorOptions.EnableBurstCompilation;
        }

        [MenuItem(k_Root + "Enable Compilation", true)]
        static bool ToggleCompilationValidate()
        {
            Menu.SetChecked(k_Root + "Enable Compilation", BurstEditorOptions.EnableBurstCompilation);
            return true;
        }

        [MenuItem(k_Root + "Safety Checks/Off", false, 20)]
        static void SafetyOff()
        {
            if (EditorUtility.DisplayDialog("Burst Safety Checks",
                    "Turning off safety checks can hide bugs in your jobs. Do you want to continue?",
                    "Turn Off", "Cancel"))
            {
                BurstEditorOptions.SafetyChecks = false;
            }
        }

        [MenuItem(k_Root + "Open Inspector...", false, 40)]
        static void OpenInspector()
        {
            BurstInspectorWindow.Open();
        }
    }
}
