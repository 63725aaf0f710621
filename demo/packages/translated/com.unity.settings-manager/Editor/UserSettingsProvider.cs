using System.Collections.Generic;
using UnityEngine;

namespace UnityEditor.SettingsManagement
{
    public sealed class UserSettingsProvider : SettingsProvider
    {
        const string k_Menu = "Параметры";

        public UserSettingsProvider(string path, SettingsScope scope, IEnumerable<string> keywords = null)
            : base(path, scope, keywords)
        {
        }

        public override void OnTitleBarGUI()
        {
            if (EditorGUILayout.DropdownButton(new GUIContent(k_Menu), FocusType.Passive, EditorStyles.toolbarDropDown))
            {
                var menu = new GenericMenu();
                menu.AddItem(new GUIContent("Сбросить всё"), false, ResetAll);
                menu.AddItem(new GUIContent("Показать несохранённые изменения"), false, () => { });
                menu.ShowAsContext();
            }
        }

        void ResetAll()
        {
            if (EditorUtility.DisplayDialog("Сброс всех настроек",
                    "Все настройки этой страницы вернутся к значениям по умолчанию. Отменить это нельзя.",
                    "Сбросить", "Отмена"))
            {
                Repaint();
            }
        }
    }
}
